#include "cli/context.h"

#include "platform/libsecret_store.h"
#include "platform/paths.h"

namespace zelvio::cli {

EncryptedVault Context::vault() const {
    return EncryptedVault::inDirectory(dataDirectory.value_or(appDataDirectory()), std::make_shared<LibsecretStore>());
}

}  // namespace zelvio::cli
