#pragma once
// Save rules of the login editor.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/login_item.h"

namespace zelvio {

struct LoginForm {
    std::string title;
    std::string username;
    std::string password;  // kept exactly as typed
    std::string url;
    std::string note;
};

// "Add a title or username" or "Password is required" when the form cannot be saved.
std::optional<std::string> loginFormProblem(const LoginForm& form);

// The login to store: the id of `existing`, or a fresh one; an empty title falls back to the username.
LoginItem buildLogin(const LoginForm& form, const LoginItem* existing);

// Letters and digits that cannot be mistaken for each other (no l, I, O, 0, 1), then eight symbols.
inline constexpr std::string_view kPasswordAlphabet =
    "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%*?-";
inline constexpr std::size_t kGeneratedPasswordLength = 20;

// 20 characters, each uniform over the alphabet, from the secure random source.
std::string generatePassword();

}  // namespace zelvio
