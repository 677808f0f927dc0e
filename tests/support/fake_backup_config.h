#pragma once
// How a test reaches the fake backup service (support/fake_backup_server.h), also from a child process.

#include <filesystem>
#include <string>

#include "platform/service_config.h"

namespace zelvio::testing {

// The authentication host "auth.vesk.test" on the server at `port`, trusted through `caFile`.
inline ServiceConfig fakeBackupConfig(int port, const std::filesystem::path& caFile) {
    ServiceConfig config;
    config.serviceDomain = "vesk.test";
    config.authHost = "auth.vesk.test";
    config.caFile = caFile;
    config.connectTo = {"auth.vesk.test:443:127.0.0.1:" + std::to_string(port)};
    return config;
}

}  // namespace zelvio::testing
