#pragma once
// What the global options select: where the vault lives and how HTTPS reaches the services.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/service_config.h"
#include "security/encrypted_vault.h"

namespace zelvio::cli {

struct Context {
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<std::string> caFile;
    std::vector<std::string> connectTo;
    // What the commands that check packet times take for now.
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };

    // The vault of --data-dir (never tightened, refused when other users can write it), or the app's own, with its
    // key in the Secret Service.
    EncryptedVault vault() const;
    // The build's services, with --ca-file and --connect-to in place of its own when given.
    ServiceConfig services() const;
};

}  // namespace zelvio::cli
