#pragma once

#include <chrono>
#include <string_view>

#include "core/auth_account.h"
#include "core/vault_contents.h"
#include "state/document_list.h"

namespace zelvio {

// The `accounts` entry: the vault's accounts.
class AccountsNotifier final : public DocumentList<AuthAccount, &VaultContents::accounts, VaultNotifier::Accounts> {
public:
    explicit AccountsNotifier(VaultNotifier& vault, QObject* parent = nullptr) : DocumentList(vault, parent) {}

    // Appends a new manual account, its id chosen inside the commit from `now` on (appendManualAccount), so that
    // no account stored meanwhile, by this process or another, is replaced.
    QCoro::Task<> addManual(AuthAccount account, std::chrono::system_clock::time_point now);

    // Replaces the whole vault, accounts and logins, with `contents`; also works when the file's key is lost.
    QCoro::Task<> replaceVault(VaultContents contents);

    // The published account with that id, if any.
    const AuthAccount* find(std::string_view id) const;
};

}  // namespace zelvio
