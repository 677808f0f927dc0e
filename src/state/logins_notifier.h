#pragma once

#include "core/login_item.h"
#include "core/vault_contents.h"
#include "state/document_list.h"

namespace zelvio {

// The `logins` entry: the vault's saved logins.
class LoginsNotifier final : public DocumentList<LoginItem, &VaultContents::logins, VaultNotifier::Logins> {
public:
    explicit LoginsNotifier(VaultNotifier& vault, QObject* parent = nullptr) : DocumentList(vault, parent) {}
};

}  // namespace zelvio
