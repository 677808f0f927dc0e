#include "state/vault_session.h"

namespace zelvio {

EncryptedVault VaultSession::vault() {
    if (!vault_ && !openError_) {
        try {
            vault_.emplace(open_());
        } catch (...) {
            openError_ = std::current_exception();
        }
    }
    if (openError_) std::rethrow_exception(openError_);
    return *vault_;
}

}  // namespace zelvio
