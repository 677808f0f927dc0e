#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "core/auth_account.h"
#include "state/app_state.h"

namespace zelvio {

// What one account card shows, derived in C++ so that the account's secret never reaches QML: the code (or its
// mask), the seconds left, the colors, and the card's actions. Observes the ticker while it exists, so every card
// on screen recomputes once a second; settings and its own reveal state update it as they change.
class AccountCardState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState NOTIFY accountChanged REQUIRED)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY accountChanged REQUIRED)
    Q_PROPERTY(QString issuer READ issuer NOTIFY accountChanged)
    Q_PROPERTY(QString label READ label NOTIFY accountChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY accountChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY accountChanged)
    Q_PROPERTY(int period READ period NOTIFY accountChanged)
    Q_PROPERTY(QString codeText READ codeText NOTIFY codeChanged)
    Q_PROPERTY(bool codeAvailable READ codeAvailable NOTIFY codeChanged)
    Q_PROPERTY(QString codeProblem READ codeProblem NOTIFY codeChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY secondsChanged)
    Q_PROPERTY(bool urgent READ urgent NOTIFY secondsChanged)
    Q_PROPERTY(bool codesHidden READ codesHidden NOTIFY maskChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY maskChanged)
    Q_PROPERTY(bool masked READ masked NOTIFY maskChanged)

public:
    explicit AccountCardState(QObject* parent = nullptr);
    ~AccountCardState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id);

    QString issuer() const;
    QString label() const;
    // The trimmed issuer's first character in upper case, or "•" for a blank issuer.
    QString initial() const;
    // One of five accents, picked by a stable hash of the issuer.
    QColor accent() const;
    int period() const;

    // One "•" per digit of the account while masked; otherwise the code with two spaces after its first half.
    // Empty without a code.
    QString codeText() const;
    // False when the account's code cannot be computed (a secret that is not Base32, a period of 0).
    bool codeAvailable() const { return !code_.isEmpty(); }
    // Why there is no code, in the user's words.
    QString codeProblem() const { return codeProblem_; }
    int remainingSeconds() const { return remainingSeconds_; }
    // Five seconds or fewer left.
    bool urgent() const { return codeAvailable() && remainingSeconds_ < 6; }
    // Hidden while the settings are unread, then as the hideCodes setting says.
    bool codesHidden() const;
    bool revealed() const { return revealed_; }
    bool masked() const { return codesHidden() && !revealed_; }

    // The part of the period still left at this moment, for a ring redrawn every frame.
    Q_INVOKABLE double remainingFraction() const;
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void toggleReveal();
    // Copies the code shown (also while masked) with the clipboard clearing of the settings; false when the
    // clipboard refused it or there is no code.
    Q_INVOKABLE bool copyCode();
    // Deletes the account from the vault; a failure leaves the account listed and is not reported.
    Q_INVOKABLE void deleteAccount();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void accountChanged();
    void codeChanged();
    void secondsChanged();
    void maskChanged();

private:
    void connectState();
    void refreshAccount();
    void refreshTime();
    void refreshReveal();
    std::chrono::system_clock::time_point now() const;

    QPointer<AppState> appState_;
    QString accountId_;
    std::optional<AuthAccount> account_;
    QString code_;
    QString codeProblem_;
    int remainingSeconds_ = 0;
    bool revealed_ = false;
    bool complete_ = false;
    std::unique_ptr<TickerObservation> observation_;
};

}  // namespace zelvio
