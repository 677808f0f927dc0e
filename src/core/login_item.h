#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/hash_fields.h"
#include "core/json.h"
#include "core/json_fields.h"

namespace zelvio {

// One saved login of the password vault. A missing value is the empty text. Every field has an initialiser so
// that designated initialisers may name only some of them.
struct LoginItem {
    std::string id{};
    std::string title{};
    std::string username{};
    std::string password{};
    std::string url{};
    std::string note{};

    bool operator==(const LoginItem&) const = default;

    // Always all six keys.
    Json toJson() const;
    // "id" is a required string; the other keys may be absent or null (read as ""), a present non-string raises
    // TypeError.
    static LoginItem fromJson(const Json& object);

    // The object's keys in written order with their reading rules, for every reader and the writer.
    static const JsonFields<LoginItem, 6> kFields;
    // How a value that should be one of these is named in a type error.
    static constexpr std::string_view kWhat = "A login";
    // 32 lower-case hex digits from 16 cryptographically random bytes.
    static std::string newId();
};

}  // namespace zelvio

template <>
struct std::hash<zelvio::LoginItem> {
    std::size_t operator()(const zelvio::LoginItem& login) const {
        return zelvio::hashFields(login.id, login.title, login.username, login.password, login.url, login.note);
    }
};
