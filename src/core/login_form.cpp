#include "core/login_form.h"

#include "base/text.h"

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
    login.title = std::string(title.empty() ? username : title);
    login.username = std::string(username);
    login.password = form.password;
    login.url = std::string(trimWhitespace(form.url));
    login.note = std::string(trimWhitespace(form.note));
    return login;
}

}  // namespace zelvio
