#pragma once
// Rules of the manual recovery form: an account typed in by hand (issuer, label, Base32 secret).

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

// Builds the account to store. Keeps the id and period of `existing`; a new account gets the
// current time in microseconds as lower-case hex and a 30-second period. Raises FormatError
// "Secret must be RFC4648 Base32" for a secret that is not Base32.
AuthAccount buildManualAccount(const ManualAccountForm& form, const AuthAccount* existing,
                               std::int64_t nowMicroseconds);

}  // namespace zelvio
