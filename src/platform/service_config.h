#pragma once
// Where the app's services live and how to reach them. Injected everywhere, so tests and the CLI can point
// the app at a test server.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvio {

struct ServiceConfig {
    std::string serviceDomain;
    std::string authHost;
    std::string directoryPublicKeyHex;
    // Trusted in addition to the system's CA store (the dev server's CA).
    std::optional<std::filesystem::path> caFile;
    // curl connect-to rules ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"), used by dev builds and tests.
    std::vector<std::string> connectTo;

    // The values compiled into this build.
    static ServiceConfig fromBuild();

    bool operator==(const ServiceConfig&) const = default;
};

}  // namespace zelvio
