#include "state/accounts_notifier.h"

#include <algorithm>

#include "core/manual_entry.h"

namespace zelvio {

QCoro::Task<> AccountsNotifier::addManual(AuthAccount account, std::chrono::system_clock::time_point now) {
    // Named first: g++ 12 destroys a lambda temporary of a co_await expression twice.
    VaultEdit edit = [account = std::move(account), now](VaultContents stored) {
        stored.accounts = appendManualAccount(stored.accounts, account, now);
        return stored;
    };
    co_await vault_.commit(std::move(edit), VaultNotifier::Accounts);
}

QCoro::Task<> AccountsNotifier::replaceVault(VaultContents contents) {
    co_await vault_.replace(std::move(contents));
}

const AuthAccount* AccountsNotifier::find(std::string_view id) const {
    if (!items()) return nullptr;
    const auto found = std::find_if(items()->begin(), items()->end(), [&](const AuthAccount& a) { return a.id == id; });
    return found == items()->end() ? nullptr : &*found;
}

}  // namespace zelvio
