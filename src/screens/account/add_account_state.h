#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

#include "core/auth_account.h"
#include "screens/scanner/circular_code_camera_screen_state.h"
#include "screens/scanner/scan_result.h"
#include "state/app_state.h"

namespace zelvio {

// The add and edit account page: a new account comes from the camera, a picture or the manual form; an existing
// one is edited in the form. Every route ends in one commit of the vault, after which the page asks to close.
class AddAccountState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    // The account to edit; empty when adding.
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId)
    Q_PROPERTY(bool editing READ editing NOTIFY accountChanged)
    Q_PROPERTY(QString title READ title NOTIFY accountChanged)
    // The form's first values: the edited account's, or empty.
    Q_PROPERTY(QString initialIssuer READ initialIssuer NOTIFY accountChanged)
    Q_PROPERTY(QString initialLabel READ initialLabel NOTIFY accountChanged)
    Q_PROPERTY(QString initialSecret READ initialSecret NOTIFY accountChanged)
    // "SHA1", "SHA256" or "SHA512".
    Q_PROPERTY(QString algorithm READ algorithm WRITE setAlgorithm NOTIFY choicesChanged)
    Q_PROPERTY(int digits READ digits WRITE setDigits NOTIFY choicesChanged)
    Q_PROPERTY(QString issuerProblem READ issuerProblem NOTIFY problemsChanged)
    Q_PROPERTY(QString labelProblem READ labelProblem NOTIFY problemsChanged)
    Q_PROPERTY(QString secretProblem READ secretProblem NOTIFY problemsChanged)
    // An edited account's secret is hidden like its code on the card, and revealed with it; a typed one is not.
    Q_PROPERTY(bool secretHidden READ secretHidden NOTIFY maskChanged)
    Q_PROPERTY(bool secretRevealed READ secretRevealed NOTIFY maskChanged)
    Q_PROPERTY(bool secretMasked READ secretMasked NOTIFY maskChanged)
    // A picked picture is being decoded.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The picture chooser's filter: every format this Qt reads.
    Q_PROPERTY(QStringList pictureNameFilters READ pictureNameFilters CONSTANT)

public:
    enum FormField { Issuer, Label, Secret };
    Q_ENUM(FormField)

    explicit AddAccountState(QObject* parent = nullptr);
    ~AddAccountState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id) { accountId_ = id; }

    bool editing() const { return existing_.has_value(); }
    QString title() const;
    QString initialIssuer() const;
    QString initialLabel() const;
    QString initialSecret() const;
    QString algorithm() const;
    void setAlgorithm(const QString& name);
    int digits() const { return digits_; }
    void setDigits(int digits);
    QString issuerProblem() const { return issuerProblem_; }
    QString labelProblem() const { return labelProblem_; }
    QString secretProblem() const { return secretProblem_; }
    bool secretHidden() const;
    bool secretRevealed() const;
    bool secretMasked() const { return secretHidden() && !secretRevealed(); }
    bool busy() const { return busy_; }
    static QStringList pictureNameFilters() { return CircularCodeCameraScreenState::pictureNameFilters(); }

    // Checks the form and stores the account it describes; field problems show under the fields, any other
    // failure as a message.
    Q_INVOKABLE void saveManual(const QString& issuer, const QString& label, const QString& secret);
    // Reads the chosen picture (the file stays as it is) and enrolls the account of its circle.
    Q_INVOKABLE void decodePicture(const QUrl& file);
    // The user changed the field: its problem goes until the next save checks it again.
    Q_INVOKABLE void fieldEdited(zelvio::AddAccountState::FormField field);
    // Reveals the edited account's secret (and code) until the reveal times out, or hides it again.
    Q_INVOKABLE void toggleSecretReveal();
    // Enrolls the account a scanner page accepted; any other result is ignored.
    Q_INVOKABLE void enrollScanned(const zelvio::ScanResult& result);

    void classBegin() override {}
    void componentComplete() override;

signals:
    // The edited account was looked up (once, when the page is built).
    void accountChanged();
    void choicesChanged();
    void problemsChanged();
    void maskChanged();
    void busyChanged();
    // Shown at the bottom of the window.
    void messageRequested(const QString& text);
    // The account is stored: the page closes.
    void finished();

private:
    QCoro::Task<> saveManualTask(AuthAccount account);
    QCoro::Task<> decodePictureTask(QString path);
    // Stores `account` and asks to close the page: under a fresh manual id from `idFrom` on when given, otherwise
    // in place of any account with its id (a scanned account's id stands for its issuer, label and secret).
    QCoro::Task<> enroll(AuthAccount account,
                         std::optional<std::chrono::system_clock::time_point> idFrom = std::nullopt);
    void setBusy(bool busy);

    QPointer<AppState> appState_;
    QString accountId_;
    std::optional<AuthAccount> existing_;
    TotpAlgorithm algorithm_ = TotpAlgorithm::sha1;
    int digits_ = 6;
    QString issuerProblem_;
    QString labelProblem_;
    QString secretProblem_;
    bool busy_ = false;
    // A save under way: a second tap must not store the account twice.
    bool saving_ = false;
};

}  // namespace zelvio
