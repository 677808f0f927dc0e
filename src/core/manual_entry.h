#pragma once
// Rules of the manual recovery form: an account typed in by hand (issuer, label, Base32 secret).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth_account.h"

namespace zelvio {

struct ManualAccountForm {
    std::string issuer;
    std::string label;
    std::string secret;
    TotpAlgorithm algorithm = TotpAlgorithm::sha1;
    std::int64_t digits = 6;
};

// `name` + " is required" when the text is missing or only white space.
std::optional<std::string> requiredFieldProblem(std::string_view text, std::string_view name);

// The field messages of the form, in field order (issuer, label, secret); empty when it may be saved.
std::vector<std::string> manualAccountProblems(const ManualAccountForm& form);

// Upper case, without white space, "=" or "-".
std::string normalizeManualSecret(std::string_view secret);

// Builds the account to store. Keeps the id and period of `existing`; a new account gets a 30-second
// period and no id yet: `appendManualAccount` gives it one as it is stored. Raises FormatError
// "Secret must be RFC4648 Base32" for a secret that is not Base32.
AuthAccount buildManualAccount(const ManualAccountForm& form, const AuthAccount* existing);

// The id of a new manual account: the microseconds of `now` since the Unix epoch in lower-case hex
// without leading zeros, moved on by one until no account of `stored` has it.
std::string freshManualId(std::chrono::system_clock::time_point now, const std::vector<AuthAccount>& stored);

// `stored` with `account` appended under `freshManualId`. Meant for the edit of a locked commit, where
// `stored` is the file's list at that moment: writers whose clocks read the same microsecond, in one
// process or several, then still store distinct accounts instead of replacing each other's.
std::vector<AuthAccount> appendManualAccount(const std::vector<AuthAccount>& stored, AuthAccount account,
                                             std::chrono::system_clock::time_point now);

}  // namespace zelvio
