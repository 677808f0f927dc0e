#include "screens/scan_login/scan_login_approval_state.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "base/errors.h"
#include "scan_login/trusted_relying_party.h"
#include "screens/scan_login/compact_user_agent.h"
#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
namespace {

constexpr const char* kWrongCode = "That code does not match the website. Scan a new circle.";
constexpr const char* kUnlockRequired = "Unlock with your fingerprint or PIN to approve this sign-in.";

}  // namespace

ScanLoginApprovalState::ScanLoginApprovalState(QObject* parent) : QObject(parent) {}

ScanLoginApprovalState::~ScanLoginApprovalState() {
    // A request still running for a closed page ends at once; its result is dropped.
    if (service_) service_->close();
}

void ScanLoginApprovalState::componentComplete() {
    if (!appState_) return;
    AccountsNotifier& accounts = appState_->accounts();
    connect(&accounts, &ListNotifier::changed, this, &ScanLoginApprovalState::rebuildEligibleAccounts);
    connect(&accounts, &ListNotifier::changed, this, &ScanLoginApprovalState::statusChanged);
    runUnawaited(loadContext());
}

QCoro::Task<> ScanLoginApprovalState::loadContext() {
    const VisualEnrollResult* scanned = request_.result();
    if (scanned == nullptr || !scanned->scanLogin) {
        contextState_ = ContextState::failed;
        emit statusChanged();
        co_return;
    }
    service_ = appState_->newSignInService();
    auto job = [service = service_, payload = *scanned->scanLogin] { return service->loadContext(payload); };
    try {
        context_ = co_await onWorker(this, std::move(job));
        contextState_ = ContextState::ready;
    } catch (...) {
        // The panel's fixed text says enough; the cause is not for the user.
        contextState_ = ContextState::failed;
    }
    rebuildEligibleAccounts();
    emit statusChanged();
}

ScanLoginApprovalState::Status ScanLoginApprovalState::status() const {
    if (contextState_ == ContextState::loading) return Loading;
    if (contextState_ == ContextState::failed) return ContextFailed;
    switch (appState_->accounts().status()) {
        case ListNotifier::Loading:
            return Loading;
        case ListNotifier::Failed:
            return VaultFailed;
        case ListNotifier::Loaded:
            break;
    }
    return Ready;
}

QString ScanLoginApprovalState::relyingPartyName() const {
    return context_ ? QString::fromStdString(context_->relyingParty.name) : QString();
}

QString ScanLoginApprovalState::originHost() const {
    return context_ ? QUrl(QString::fromStdString(context_->origin)).host() : QString();
}

QString ScanLoginApprovalState::requestingDevice() const {
    return context_ ? QString::fromStdString(compactScanUserAgent(context_->userAgent)) : QString();
}

QStringList ScanLoginApprovalState::matchChoices() const {
    QStringList choices;
    if (context_) {
        for (const std::string& choice : context_->matchChoices) choices.append(QString::fromStdString(choice));
    }
    return choices;
}

QVariantList ScanLoginApprovalState::eligibleAccounts() const {
    QVariantList rows;
    for (const AuthAccount& account : eligible_) {
        rows.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(account.id)},
                                {QStringLiteral("label"), QString::fromStdString(account.label)},
                                {QStringLiteral("issuer"), QString::fromStdString(account.issuer)}});
    }
    return rows;
}

void ScanLoginApprovalState::rebuildEligibleAccounts() {
    eligible_.clear();
    const AccountsNotifier::List* accounts = appState_ ? appState_->accounts().items() : nullptr;
    if (context_ && accounts != nullptr) {
        std::copy_if(
            accounts->begin(), accounts->end(), std::back_inserter(eligible_),
            [this](const AuthAccount& account) { return isTrustedScanLoginAccount(context_->relyingParty, account); });
    }
    emit accountsChanged();
    emit selectionChanged();
}

const AuthAccount* ScanLoginApprovalState::selectedAccount() const {
    if (eligible_.size() == 1) return &eligible_.front();
    const std::string id = selectedAccountId_.toStdString();
    const auto it = std::find_if(eligible_.begin(), eligible_.end(),
                                 [&id](const AuthAccount& account) { return account.id == id; });
    return it == eligible_.end() ? nullptr : &*it;
}

void ScanLoginApprovalState::setSelectedAccountId(const QString& id) {
    if (id == selectedAccountId_) return;
    selectedAccountId_ = id;
    emit selectionChanged();
}

void ScanLoginApprovalState::setChosenMatchCode(const QString& code) {
    if (code == chosenMatchCode_) return;
    chosenMatchCode_ = code;
    emit selectionChanged();
}

bool ScanLoginApprovalState::canApprove() const {
    return !busy_ && status() == Ready && selectedAccount() != nullptr && !chosenMatchCode_.isEmpty();
}

void ScanLoginApprovalState::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
    emit selectionChanged();
}

void ScanLoginApprovalState::approve() {
    if (busy_ || chosenMatchCode_.isEmpty() || !context_ || status() != Ready) return;
    runUnawaited(approveTask());
}

QCoro::Task<> ScanLoginApprovalState::approveTask() {
    setBusy(true);
    const ScanLoginPayload payload = *request_.result()->scanLogin;
    const ScanLoginContext context = *context_;
    const std::string chosen = chosenMatchCode_.toStdString();
    try {
        if (chosen != context.matchCode) {
            // A wrong pick is not retried: the website learns of it and the page closes.
            auto rejectJob = [service = service_, payload] { service->reject(payload); };
            co_await onWorker(this, std::move(rejectJob));
            emit messageRequested(QString::fromUtf8(kWrongCode));
            emit finished(false);
            co_return;
        }
        const AuthAccount* selected = selectedAccount();
        if (selected == nullptr) throw StateError("No account is selected");
        const AuthAccount account = *selected;
        auto unlockJob = [deviceAuth = appState_->deviceAuth(),
                          reason = "Approve sign-in to " + context.relyingParty.name] {
            return !deviceAuth->supported() || deviceAuth->authenticate(reason);
        };
        if (!co_await onWorker(this, std::move(unlockJob))) throw ScanLoginException(kUnlockRequired);
        auto approveJob = [service = service_, payload, context, account, chosen] {
            service->approve(payload, context, account, chosen);
        };
        co_await onWorker(this, std::move(approveJob));
        emit finished(true);
        co_return;
    } catch (...) {
        emit messageRequested(humanizeError(std::current_exception()));
    }
    setBusy(false);
}

void ScanLoginApprovalState::reject() {
    if (busy_ || !request_.result() || !request_.result()->scanLogin || !service_) return;
    runUnawaited(rejectTask());
}

QCoro::Task<> ScanLoginApprovalState::rejectTask() {
    setBusy(true);
    auto job = [service = service_, payload = *request_.result()->scanLogin] { service->reject(payload); };
    try {
        co_await onWorker(this, std::move(job));
        emit finished(false);
        co_return;
    } catch (...) {
        emit messageRequested(humanizeError(std::current_exception()));
    }
    setBusy(false);
}

}  // namespace zelvio
