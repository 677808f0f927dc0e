#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <optional>

#include "core/login_item.h"
#include "state/app_state.h"

namespace zelvio {

// The add and edit login page: the form's first values, the password's visibility, the generator and the save,
// which ends in one upsert of the vault after which the page asks to close.
class LoginEditorState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    // The login to edit; empty when adding.
    Q_PROPERTY(QString loginId READ loginId WRITE setLoginId)
    Q_PROPERTY(bool editing READ editing NOTIFY loginChanged)
    Q_PROPERTY(QString title READ title NOTIFY loginChanged)
    Q_PROPERTY(QString saveText READ saveText NOTIFY loginChanged)
    // The form's first values: the edited login's, or empty.
    Q_PROPERTY(QString initialTitle READ initialTitle NOTIFY loginChanged)
    Q_PROPERTY(QString initialUsername READ initialUsername NOTIFY loginChanged)
    Q_PROPERTY(QString initialPassword READ initialPassword NOTIFY loginChanged)
    Q_PROPERTY(QString initialUrl READ initialUrl NOTIFY loginChanged)
    Q_PROPERTY(QString initialNote READ initialNote NOTIFY loginChanged)
    // The password field hides its text.
    Q_PROPERTY(bool obscured READ obscured WRITE setObscured NOTIFY obscuredChanged)
    // A save is under way: the button is disabled.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit LoginEditorState(QObject* parent = nullptr);
    ~LoginEditorState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }
    QString loginId() const { return loginId_; }
    void setLoginId(const QString& id) { loginId_ = id; }

    bool editing() const { return existing_.has_value(); }
    QString title() const;
    QString saveText() const;
    QString initialTitle() const;
    QString initialUsername() const;
    QString initialPassword() const;
    QString initialUrl() const;
    QString initialNote() const;
    bool obscured() const { return obscured_; }
    void setObscured(bool obscured);
    bool saving() const { return saving_; }

    // A fresh password for the field, which then shows it.
    Q_INVOKABLE QString generate();
    // Checks the form and stores the login it describes; a problem or a failure is shown as a message.
    Q_INVOKABLE void save(const QString& title, const QString& username, const QString& password, const QString& url,
                          const QString& note);

    void classBegin() override {}
    void componentComplete() override;

signals:
    // The edited login was looked up (once, when the page is built).
    void loginChanged();
    void obscuredChanged();
    void savingChanged();
    // Shown at the bottom of the window.
    void messageRequested(const QString& text);
    // The login is stored: the page closes.
    void finished();

private:
    QCoro::Task<> store(LoginItem login);
    void setSaving(bool saving);

    QPointer<AppState> appState_;
    QString loginId_;
    std::optional<LoginItem> existing_;
    bool obscured_ = true;
    bool saving_ = false;
};

}  // namespace zelvio
