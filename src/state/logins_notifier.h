#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/auth_account.h"
#include "core/login_item.h"
#include "state/vault_list_notifier.h"

namespace zelvio {

// The `logins` entry: the vault's saved logins as an asynchronous list.
class LoginsNotifier final : public VaultListNotifier<LoginItem> {
public:
    // `publishedAccounts` reads the accounts list as published at that moment, without loading it.
    LoginsNotifier(VaultSession& session, std::function<std::optional<std::vector<AuthAccount>>()> publishedAccounts,
                   QObject* parent = nullptr);

protected:
    std::function<List()> readJob(EncryptedVault vault) const override;
    std::function<void()> storeJob(EncryptedVault vault, List list) const override;

private:
    std::function<std::optional<std::vector<AuthAccount>>()> publishedAccounts_;
};

}  // namespace zelvio
