#pragma once

#include <functional>
#include <string_view>

#include "core/auth_account.h"
#include "core/vault_contents.h"
#include "state/vault_list_notifier.h"

namespace zelvio {

// The `accounts` entry: the vault's accounts as an asynchronous list.
class AccountsNotifier final : public VaultListNotifier<AuthAccount> {
public:
    // `vaultReplaced` runs after a successful replaceVault, which also changed the stored logins.
    AccountsNotifier(VaultSession& session, std::function<void()> vaultReplaced, QObject* parent = nullptr);

    // Replaces the whole vault, accounts and logins, with `contents`; also works when the file's key is lost.
    QCoro::Task<> replaceVault(VaultContents contents);

    // The published account with that id, if any.
    const AuthAccount* find(std::string_view id) const;

protected:
    std::function<List()> readJob(EncryptedVault vault) const override;
    std::function<void()> storeJob(EncryptedVault vault, List list) const override;

private:
    std::function<void()> vaultReplaced_;
};

}  // namespace zelvio
