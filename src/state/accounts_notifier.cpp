#include "state/accounts_notifier.h"

#include <algorithm>

namespace zelvio {

QCoro::Task<> AccountsNotifier::replaceVault(VaultContents contents) {
    co_await vault_.replace(std::move(contents));
}

const AuthAccount* AccountsNotifier::find(std::string_view id) const {
    if (!items()) return nullptr;
    const auto found = std::find_if(items()->begin(), items()->end(), [&](const AuthAccount& a) { return a.id == id; });
    return found == items()->end() ? nullptr : &*found;
}

}  // namespace zelvio
