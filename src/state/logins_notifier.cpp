#include "state/logins_notifier.h"

#include "core/vault_contents.h"

namespace zelvio {

LoginsNotifier::LoginsNotifier(VaultSession& session,
                               std::function<std::optional<std::vector<AuthAccount>>()> publishedAccounts,
                               QObject* parent)
    : VaultListNotifier(session, parent), publishedAccounts_(std::move(publishedAccounts)) {}

std::function<LoginsNotifier::List()> LoginsNotifier::readJob(EncryptedVault vault) const {
    return [vault = std::move(vault)] { return vault.loadContents().logins; };
}

std::function<void()> LoginsNotifier::storeJob(EncryptedVault vault, List list) const {
    // Without a published accounts list the stored one is kept, read inside the job, so a vault that cannot be
    // opened fails the commit instead of losing accounts.
    return [vault = std::move(vault), accounts = publishedAccounts_(), list = std::move(list)] {
        vault.saveContents(
            VaultContents{.accounts = accounts ? *accounts : vault.loadContents().accounts, .logins = list});
    };
}

}  // namespace zelvio
