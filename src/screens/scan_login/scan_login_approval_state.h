#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

#include "core/auth_account.h"
#include "scan_login/scan_login_client.h"
#include "screens/scanner/scan_result.h"
#include "state/app_state.h"

namespace zelvio {

// The page on which the user confirms one browser sign-in: it loads the website's view of the channel once,
// lists the accounts that may answer, and approves (after device authentication) or rejects.
class ScanLoginApprovalState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    // The scanned or linked request; anything but a sign-in packet ends on the failure panel.
    Q_PROPERTY(zelvio::ScanResult request READ request WRITE setRequest REQUIRED)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString relyingPartyName READ relyingPartyName NOTIFY statusChanged)
    Q_PROPERTY(QString originHost READ originHost NOTIFY statusChanged)
    // compactScanUserAgent of the browser's user agent; empty when the website sent none.
    Q_PROPERTY(QString requestingDevice READ requestingDevice NOTIFY statusChanged)
    Q_PROPERTY(QStringList matchChoices READ matchChoices NOTIFY statusChanged)
    // The accounts that may approve, in vault order, as {id, label, issuer}.
    Q_PROPERTY(QVariantList eligibleAccounts READ eligibleAccounts NOTIFY accountsChanged)
    Q_PROPERTY(QString selectedAccountId READ selectedAccountId WRITE setSelectedAccountId NOTIFY selectionChanged)
    Q_PROPERTY(QString chosenMatchCode READ chosenMatchCode WRITE setChosenMatchCode NOTIFY selectionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canApprove READ canApprove NOTIFY selectionChanged)

public:
    enum Status { Loading, ContextFailed, VaultFailed, Ready };
    Q_ENUM(Status)

    explicit ScanLoginApprovalState(QObject* parent = nullptr);
    ~ScanLoginApprovalState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }
    ScanResult request() const { return request_; }
    void setRequest(const ScanResult& request) { request_ = request; }

    Status status() const;
    QString relyingPartyName() const;
    QString originHost() const;
    QString requestingDevice() const;
    QStringList matchChoices() const;
    QVariantList eligibleAccounts() const;
    QString selectedAccountId() const { return selectedAccountId_; }
    void setSelectedAccountId(const QString& id);
    QString chosenMatchCode() const { return chosenMatchCode_; }
    void setChosenMatchCode(const QString& code);
    bool busy() const { return busy_; }
    bool canApprove() const;

    Q_INVOKABLE void approve();
    Q_INVOKABLE void reject();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void statusChanged();
    void accountsChanged();
    void selectionChanged();
    void busyChanged();
    // Shown at the bottom of the window.
    void messageRequested(const QString& text);
    // The page closes: true when the website accepted the approval, false when the sign-in was rejected.
    void finished(bool approved);

private:
    enum class ContextState { loading, failed, ready };

    QCoro::Task<> loadContext();
    QCoro::Task<> approveTask();
    QCoro::Task<> rejectTask();
    void rebuildEligibleAccounts();
    const AuthAccount* selectedAccount() const;
    void setBusy(bool busy);

    QPointer<AppState> appState_;
    ScanResult request_;
    std::shared_ptr<ScanLoginService> service_;
    ContextState contextState_ = ContextState::loading;
    std::optional<ScanLoginContext> context_;
    std::vector<AuthAccount> eligible_;
    QString selectedAccountId_;
    QString chosenMatchCode_;
    bool busy_ = false;
};

}  // namespace zelvio
