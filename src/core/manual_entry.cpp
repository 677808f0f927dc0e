/*
 * Turns a hand-typed account form into an account ready to store. manualAccountProblems reports
 * blank fields, buildManualAccount normalises and checks the secret, and appendManualAccount
 * assigns the id while adding to a copy of the list. A new account therefore has no id between the
 * last two steps.
 */
#include "core/manual_entry.h"

#include <cstdio>
#include <set>

#include "base/text.h"
#include "core/base32.h"

namespace zelvio {

std::optional<std::string> requiredFieldProblem(std::string_view text, std::string_view name) {
    if (!trimWhitespace(text).empty()) return std::nullopt;
    return std::string(name) + " is required";
}

std::vector<std::string> manualAccountProblems(const ManualAccountForm& form) {
    std::vector<std::string> problems;
    // The label field is captioned "Account label" but reports itself as "Label".
    for (const auto& [text, name] :
         {std::pair{&form.issuer, "Issuer"}, {&form.label, "Label"}, {&form.secret, "Secret"}}) {
        if (auto problem = requiredFieldProblem(*text, name)) problems.push_back(std::move(*problem));
    }
    return problems;
}

std::string normalizeManualSecret(std::string_view secret) {
    return asciiUpper(removeWhitespaceAnd(secret, "=-"));
}

AuthAccount buildManualAccount(const ManualAccountForm& form, const AuthAccount* existing) {
    AuthAccount account;
    // "jbsw y3dp-" becomes "JBSWY3DP". Decoding and storage both use this form, so the text that
    // was checked is the text kept.
    account.secret = normalizeManualSecret(form.secret);
    (void)decodeBase32(account.secret);  // validation only
    // The form has no period field, so an edit must carry the old period over or it would fall
    // back to 30.
    if (existing != nullptr) {
        account.id = existing->id;
        account.period = existing->period;
    } else {
        account.period = 30;
    }
    account.issuer = std::string(trimWhitespace(form.issuer));
    account.label = std::string(trimWhitespace(form.label));
    account.algorithm = form.algorithm;
    account.digits = form.digits;
    return account;
}

std::string freshManualId(std::chrono::system_clock::time_point now, const std::vector<AuthAccount>& stored) {
    // The views point into the ids of `stored`, which stays unchanged while the set is in use.
    std::set<std::string_view> taken;
    for (const AuthAccount& account : stored) taken.insert(account.id);
    // Unsigned, so that moving on past the largest count wraps instead of overflowing.
    auto micros = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
    // Sixteen hex digits hold the largest 64-bit count, plus one place for the terminating zero.
    char hex[17];
    for (;; ++micros) {
        std::snprintf(hex, sizeof hex, "%llx", micros);
        // If "ff" is taken, the next try is "100".
        if (!taken.contains(hex)) return hex;
    }
}

std::vector<AuthAccount> appendManualAccount(const std::vector<AuthAccount>& stored, AuthAccount account,
                                             std::chrono::system_clock::time_point now) {
    // Replaces whatever id the caller passed. Checking and appending use the same list, so the new
    // id is unique in the result.
    account.id = freshManualId(now, stored);
    std::vector<AuthAccount> copy = stored;
    copy.push_back(std::move(account));
    return copy;
}

}  // namespace zelvio
