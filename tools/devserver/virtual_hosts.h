#pragma once
// Routing by host name as well as path: the maker's services and the demo websites each have a host
// of their own under the service domain, and all of them reach this one loopback port.

#include <functional>
#include <map>
#include <string>
#include <utility>

#include <httplib.h>

namespace zelvio::devserver {

class VirtualHosts {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // `host` without a port, in lower case.
    void get(const std::string& host, const std::string& path, Handler handler);
    // Sends every GET through the table (a copy of it as it is now); anything not in it gets 404.
    void install(httplib::Server& server) const;

private:
    std::map<std::pair<std::string, std::string>, Handler> routes_;
};

// The Host header's name in lower case, without its port.
std::string requestHost(const httplib::Request& request);

}  // namespace zelvio::devserver
