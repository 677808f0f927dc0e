#pragma once

#include <vector>

#include "core/auth_account.h"
#include "core/json.h"
#include "core/login_item.h"

namespace zelvio {

// The whole decrypted vault, both lists in stored order (initialised so that designated initialisers may omit one).
struct VaultContents {
    std::vector<AuthAccount> accounts{};
    std::vector<LoginItem> logins{};

    bool operator==(const VaultContents&) const = default;

    // {"v":2,"accounts":[...],"logins":[...]}
    Json toJson() const;
    // Reads versions 1 (no logins) and 2. A bad version or a non-array "accounts" raises FormatError; a
    // "logins" that is not an array reads as no logins.
    static VaultContents fromJson(const Json& object);
};

}  // namespace zelvio
