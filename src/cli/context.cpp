#include "cli/context.h"

#include "platform/libsecret_store.h"
#include "platform/paths.h"

namespace zelvio::cli {

EncryptedVault Context::vault() const {
    return EncryptedVault::inDirectory(dataDirectory.value_or(appDataDirectory()), std::make_shared<LibsecretStore>());
}

ServiceConfig Context::services() const {
    ServiceConfig config = ServiceConfig::fromBuild();
    if (caFile) config.caFile = *caFile;
    if (!connectTo.empty()) config.connectTo = connectTo;
    return config;
}

}  // namespace zelvio::cli
