#include "virtual_hosts.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "http_answers.h"

namespace zelvio::devserver {

void VirtualHosts::get(const std::string& host, const std::string& path, Handler handler) {
    table_.exact[{"GET", host, path}] = std::move(handler);
}

void VirtualHosts::post(const std::string& host, const std::string& path, Handler handler) {
    table_.exact[{"POST", host, path}] = std::move(handler);
}

void VirtualHosts::put(const std::string& host, const std::string& path, Handler handler) {
    table_.exact[{"PUT", host, path}] = std::move(handler);
}

void VirtualHosts::del(const std::string& host, const std::string& path, Handler handler) {
    table_.exact[{"DELETE", host, path}] = std::move(handler);
}

void VirtualHosts::getMatching(const std::string& host, const std::string& pathPattern, PatternHandler handler) {
    table_.patterns.push_back({"GET", host, std::regex(pathPattern), std::move(handler)});
}

void VirtualHosts::postMatching(const std::string& host, const std::string& pathPattern, PatternHandler handler) {
    table_.patterns.push_back({"POST", host, std::regex(pathPattern), std::move(handler)});
}

bool VirtualHosts::Table::dispatch(const std::string& method, const httplib::Request& request,
                                   httplib::Response& response) const {
    const std::string host = requestHost(request);
    if (const auto route = exact.find({method, host, request.path}); route != exact.end()) {
        route->second(request, response);
        return true;
    }
    for (const PatternRoute& route : patterns) {
        std::smatch match;
        if (route.method != method || route.host != host || !std::regex_match(request.path, match, route.path)) {
            continue;
        }
        std::vector<std::string> groups;
        for (std::size_t i = 1; i < match.size(); ++i) groups.push_back(match[i].str());
        route.handler(request, response, groups);
        return true;
    }
    return false;
}

bool VirtualHosts::Table::knows(const std::string& method, const std::string& host, const std::string& path) const {
    if (exact.contains({method, host, path})) return true;
    return std::any_of(patterns.begin(), patterns.end(), [&](const PatternRoute& route) {
        return route.method == method && route.host == host && std::regex_match(path, route.path);
    });
}

void VirtualHosts::install(httplib::Server& server) const {
    static constexpr const char* kMethods[] = {"GET", "POST", "PUT", "DELETE"};
    const auto table = std::make_shared<const Table>(table_);
    const auto route = [table](std::string method) {
        return [table, method = std::move(method)](const httplib::Request& request, httplib::Response& response) {
            if (table->dispatch(method, request, response)) return;
            std::string allowed;
            for (const char* other : kMethods) {
                if (!table->knows(other, requestHost(request), request.path)) continue;
                allowed += (allowed.empty() ? "" : ", ") + std::string(other);
            }
            if (!allowed.empty()) {
                response.set_header("Allow", allowed);
                return answerError(response, 405, "method_not_allowed");
            }
            response.status = 404;
            response.set_content("not found\n", "text/plain");
        };
    };
    server.Get(".*", route("GET"));
    server.Post(".*", route("POST"));
    server.Put(".*", route("PUT"));
    server.Delete(".*", route("DELETE"));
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
