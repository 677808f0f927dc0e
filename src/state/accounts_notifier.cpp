#include "state/accounts_notifier.h"

#include <algorithm>

namespace zelvio {

AccountsNotifier::AccountsNotifier(VaultSession& session, std::function<void()> vaultReplaced, QObject* parent)
    : VaultListNotifier(session, parent), vaultReplaced_(std::move(vaultReplaced)) {}

QCoro::Task<> AccountsNotifier::replaceVault(VaultContents contents) {
    const SerialQueue::Turn turn = co_await session().queue().enter();
    MakeJob makeJob = [contents](EncryptedVault vault) {
        return std::function<void()>([vault = std::move(vault), contents] { vault.saveContents(contents); });
    };
    co_await commitWith(contents.accounts, std::move(makeJob));
    vaultReplaced_();
}

const AuthAccount* AccountsNotifier::find(std::string_view id) const {
    if (!items()) return nullptr;
    const auto found = std::find_if(items()->begin(), items()->end(), [&](const AuthAccount& a) { return a.id == id; });
    return found == items()->end() ? nullptr : &*found;
}

std::function<AccountsNotifier::List()> AccountsNotifier::readJob(EncryptedVault vault) const {
    return [vault = std::move(vault)] { return vault.load(); };
}

std::function<void()> AccountsNotifier::storeJob(EncryptedVault vault, List list) const {
    // The vault keeps the logins stored in the file.
    return [vault = std::move(vault), list = std::move(list)] { vault.save(list); };
}

}  // namespace zelvio
