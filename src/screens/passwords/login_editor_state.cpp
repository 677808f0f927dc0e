#include "screens/passwords/login_editor_state.h"

#include <utility>

#include "core/login_form.h"
#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
namespace {

QString fieldOf(const std::optional<LoginItem>& login, std::string LoginItem::*field) {
    return login ? QString::fromStdString((*login).*field) : QString();
}

}  // namespace

LoginEditorState::LoginEditorState(QObject* parent) : QObject(parent) {}

LoginEditorState::~LoginEditorState() = default;

void LoginEditorState::componentComplete() {
    if (appState_ && !loginId_.isEmpty() && appState_->logins().items()) {
        const std::string id = loginId_.toStdString();
        for (const LoginItem& login : *appState_->logins().items()) {
            if (login.id == id) {
                existing_ = login;
                break;
            }
        }
    }
    emit loginChanged();
}

QString LoginEditorState::title() const {
    return editing() ? QStringLiteral("Edit password") : QStringLiteral("Add password");
}

QString LoginEditorState::saveText() const {
    return editing() ? QStringLiteral("Save changes") : QStringLiteral("Save password");
}

QString LoginEditorState::initialTitle() const {
    return fieldOf(existing_, &LoginItem::title);
}

QString LoginEditorState::initialUsername() const {
    return fieldOf(existing_, &LoginItem::username);
}

QString LoginEditorState::initialPassword() const {
    return fieldOf(existing_, &LoginItem::password);
}

QString LoginEditorState::initialUrl() const {
    return fieldOf(existing_, &LoginItem::url);
}

QString LoginEditorState::initialNote() const {
    return fieldOf(existing_, &LoginItem::note);
}

void LoginEditorState::setObscured(bool obscured) {
    if (obscured == obscured_) return;
    obscured_ = obscured;
    emit obscuredChanged();
}

void LoginEditorState::setSaving(bool saving) {
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged();
}

QString LoginEditorState::generate() {
    const QString password = QString::fromStdString(generatePassword());
    setObscured(false);
    return password;
}

void LoginEditorState::save(const QString& title, const QString& username, const QString& password, const QString& url,
                            const QString& note) {
    if (!appState_ || saving_) return;
    const LoginForm form{.title = title.toStdString(),
                         .username = username.toStdString(),
                         .password = password.toStdString(),
                         .url = url.toStdString(),
                         .note = note.toStdString()};
    if (const std::optional<std::string> problem = loginFormProblem(form)) {
        emit messageRequested(QString::fromStdString(*problem));
        return;
    }
    try {
        runUnawaited(store(buildLogin(form, existing_ ? &*existing_ : nullptr)));
    } catch (...) {
        emit messageRequested(describeError(std::current_exception()));
    }
}

QCoro::Task<> LoginEditorState::store(LoginItem login) {
    setSaving(true);
    const QPointer<LoginEditorState> self(this);
    const QPointer<AppState> state = appState_;
    try {
        if (state) {
            co_await state->logins().upsert(std::move(login));
            if (self) emit finished();
        }
    } catch (...) {
        if (self) emit messageRequested(describeError(std::current_exception()));
    }
    if (self) setSaving(false);
}

}  // namespace zelvio
