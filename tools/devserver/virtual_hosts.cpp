#include "virtual_hosts.h"

#include <algorithm>
#include <cctype>

namespace zelvio::devserver {

void VirtualHosts::get(const std::string& host, const std::string& path, Handler handler) {
    routes_[{host, path}] = std::move(handler);
}

void VirtualHosts::install(httplib::Server& server) const {
    server.Get(".*", [routes = routes_](const httplib::Request& request, httplib::Response& response) {
        const auto route = routes.find({requestHost(request), request.path});
        if (route == routes.end()) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        route->second(request, response);
    });
}

std::string requestHost(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    // An IPv6 literal keeps its colons inside brackets.
    const auto colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) host.resize(colon);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

}  // namespace zelvio::devserver
