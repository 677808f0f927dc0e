#pragma once
// Routing by host name as well as method and path: the maker's services and the demo websites each have a
// host of their own under the service domain, and all of them reach this one loopback port.

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <httplib.h>

namespace zelvio::devserver {

class VirtualHosts {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Also gets the groups of the path pattern, in order.
    using PatternHandler =
        std::function<void(const httplib::Request&, httplib::Response&, const std::vector<std::string>& groups)>;

    // `host` without a port, in lower case; `path` matched exactly.
    void get(const std::string& host, const std::string& path, Handler handler);
    void post(const std::string& host, const std::string& path, Handler handler);
    void put(const std::string& host, const std::string& path, Handler handler);
    void del(const std::string& host, const std::string& path, Handler handler);
    // `pathPattern` must match the whole path (ECMAScript syntax). Exact paths win over patterns.
    void getMatching(const std::string& host, const std::string& pathPattern, PatternHandler handler);
    void postMatching(const std::string& host, const std::string& pathPattern, PatternHandler handler);

    // Sends every GET, POST, PUT and DELETE through the table (a copy of it as it is now). A path known only for
    // other methods gets 405 naming them, anything else not in the table 404.
    void install(httplib::Server& server) const;

private:
    struct PatternRoute {
        std::string method;
        std::string host;
        std::regex path;
        PatternHandler handler;
    };
    struct Table {
        std::map<std::tuple<std::string, std::string, std::string>, Handler> exact;  // method, host, path
        std::vector<PatternRoute> patterns;

        // True when it found a route and ran it.
        bool dispatch(const std::string& method, const httplib::Request& request, httplib::Response& response) const;
        bool knows(const std::string& method, const std::string& host, const std::string& path) const;
    };

    Table table_;
};

// The Host header's name in lower case, without its port.
std::string requestHost(const httplib::Request& request);

}  // namespace zelvio::devserver
