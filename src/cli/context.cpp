#include "cli/context.h"

#include "platform/libsecret_store.h"
#include "platform/paths.h"

namespace zelvio::cli {

EncryptedVault Context::vault() const {
    auto store = std::make_shared<LibsecretStore>();
    // Only the app's own directory is ours to make private; a named one may be shared with other files of the user.
    if (dataDirectory) return EncryptedVault::inNamedDirectory(*dataDirectory, std::move(store));
    return EncryptedVault::platform(std::move(store));
}

ServiceConfig Context::services() const {
    ServiceConfig config = ServiceConfig::fromBuild();
    if (caFile) config.caFile = *caFile;
    if (!connectTo.empty()) config.connectTo = connectTo;
    return config;
}

}  // namespace zelvio::cli
