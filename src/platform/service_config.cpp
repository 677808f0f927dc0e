#include "platform/service_config.h"

#include <string_view>

#include "build_config.h"

namespace zelvio {

ServiceConfig ServiceConfig::fromBuild() {
    ServiceConfig config;
    config.serviceDomain = build::kServiceDomain;
    config.authHost = build::kAuthHost;
    config.directoryPublicKeyHex = build::kDirectoryPublicKeyHex;
    if (const std::string_view caFile = build::kDevCaFile; !caFile.empty())
        config.caFile = std::filesystem::path(caFile);
    // The setting is a CMake list: several rules come separated by ';', which no rule contains.
    std::string_view rules = build::kDevConnectTo;
    while (!rules.empty()) {
        const auto end = rules.find(';');
        const std::string_view rule = rules.substr(0, end);
        if (!rule.empty()) config.connectTo.emplace_back(rule);
        rules = end == std::string_view::npos ? std::string_view() : rules.substr(end + 1);
    }
    return config;
}

}  // namespace zelvio
