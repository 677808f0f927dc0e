#include "probe_host.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "build_config.h"

namespace zelvio::devserver {
namespace {

// A whole number from the query, kept within [0, limit] so a request cannot hold a server thread for long.
int boundedParam(const httplib::Request& request, const char* name, int limit) {
    try {
        return std::clamp(std::stoi(request.get_param_value(name)), 0, limit);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

void addProbeHost(VirtualHosts& hosts) {
    const std::string host = std::string("probe.") + build::kServiceDomain;
    hosts.get(host, "/slow-start", [](const httplib::Request& request, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(boundedParam(request, "ms", 10000)));
        response.set_content("ok", "text/plain");
    });
    hosts.get(host, "/trickle", [](const httplib::Request& request, httplib::Response& response) {
        const int chunks = boundedParam(request, "chunks", 100);
        const auto gap = std::chrono::milliseconds(boundedParam(request, "ms", 1000));
        // The whole answer goes out in this one call, so the offset httplib passes is always 0.
        const auto trickle = [chunks, gap](std::size_t /*offset*/, httplib::DataSink& sink) {
            for (int i = 0; i < chunks; ++i) {
                if (i > 0) std::this_thread::sleep_for(gap);
                const std::string chunk = "chunk " + std::to_string(i) + "\n";
                if (!sink.write(chunk.data(), chunk.size())) return false;
            }
            sink.done();
            return true;
        };
        response.set_chunked_content_provider("text/plain", trickle);
    });
    hosts.get(host, "/redirect", [](const httplib::Request& /*request*/, httplib::Response& response) {
        response.set_redirect("/healthz");
    });
}

}  // namespace zelvio::devserver
