#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/hash_fields.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "core/totp_algorithm.h"

namespace zelvio {

// One TOTP account. `secret` is Base32 text kept exactly as entered; it is normalized only when decoded.
// Every field has an initialiser so that designated initialisers may name only some of them.
struct AuthAccount {
    std::string id{};
    std::string issuer{};
    std::string label{};
    std::string secret{};
    TotpAlgorithm algorithm = TotpAlgorithm::sha1;
    std::int64_t digits = 6;
    std::int64_t period = 30;

    bool operator==(const AuthAccount&) const = default;

    Json toJson() const;
    // All seven keys are required; a missing, null or mistyped one raises TypeError. No range checks here:
    // the producers of accounts enforce digits and period.
    static AuthAccount fromJson(const Json& object);

    // The object's keys in written order with their reading rules, for every reader and the writer.
    static const JsonFields<AuthAccount, 7> kFields;
    // How a value that should be one of these is named in a type error.
    static constexpr std::string_view kWhat = "An account";
};

}  // namespace zelvio

template <>
struct std::hash<zelvio::AuthAccount> {
    std::size_t operator()(const zelvio::AuthAccount& account) const {
        return zelvio::hashFields(account.id, account.issuer, account.label, account.secret, account.algorithm,
                                  account.digits, account.period);
    }
};
