/*
 * Checks, builds and fills in the login that the editor saves. loginFormProblem is the gate:
 * buildLogin repeats none of its checks, so it must run on a form that passed. Both trim the title
 * and username, so text made only of white space counts as empty in either step.
 */
#include "core/login_form.h"

#include <array>
#include <cstdint>

#include "base/text.h"
#include "crypto/random.h"

namespace zelvio {

std::optional<std::string> loginFormProblem(const LoginForm& form) {
    if (trimWhitespace(form.title).empty() && trimWhitespace(form.username).empty()) return "Add a title or username";
    if (form.password.empty()) return "Password is required";
    return std::nullopt;
}

LoginItem buildLogin(const LoginForm& form, const LoginItem* existing) {
    const std::string_view title = trimWhitespace(form.title);
    const std::string_view username = trimWhitespace(form.username);
    LoginItem login;
    login.id = existing != nullptr ? existing->id : LoginItem::newId();
    // A title of spaces with username " ann " is stored as "ann".
    login.title = std::string(title.empty() ? username : title);
    login.username = std::string(username);
    login.password = form.password;
    login.url = std::string(trimWhitespace(form.url));
    login.note = std::string(trimWhitespace(form.note));
    return login;
}

std::string generatePassword() {
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, so no index is favoured.
    constexpr unsigned kAccepted = 256 - 256 % kPasswordAlphabet.size();
    std::string password;
    password.reserve(kGeneratedPasswordLength);
    std::array<std::uint8_t, 32> pool{};
    while (password.size() < kGeneratedPasswordLength) {
        fillRandom(pool);
        for (const std::uint8_t byte : pool) {
            // The alphabet has 65 characters, so kAccepted is 195: byte 194 gives index 64, while
            // 195 to 255 are skipped. The length test ignores the rest of the pool once the
            // password is full.
            if (byte >= kAccepted || password.size() == kGeneratedPasswordLength) continue;
            password += kPasswordAlphabet[byte % kPasswordAlphabet.size()];
        }
    }
    secureWipe(pool.data(), pool.size());
    return password;
}

}  // namespace zelvio
