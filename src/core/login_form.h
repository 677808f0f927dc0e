#pragma once
// Save rules of the login editor.

#include <optional>
#include <string>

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

}  // namespace zelvio
