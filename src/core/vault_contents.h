#pragma once

#include <string_view>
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
    // The same document read straight from its text without building a JSON tree (the vault file's
    // hot path): the text rules of parseJsonDocument, "Invalid vault contents" for a document that is
    // not an object, then the rules of fromJson, with the same errors.
    static VaultContents parse(std::string_view utf8);
};

}  // namespace zelvio
