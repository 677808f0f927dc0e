#include "app/deep_link_router.h"

#include <qcorosignal.h>
#include <QMetaMethod>
#include <QTimer>

#include <exception>
#include <utility>

#include "base/errors.h"
#include "core/zelvio_payload.h"
#include "platform/return_to_caller.h"
#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
namespace {

QCoro::Task<> accountsLoaded(AccountsNotifier& accounts) {
    while (accounts.status() == ListNotifier::Loading) co_await qCoro(&accounts, &ListNotifier::changed);
    if (accounts.status() == ListNotifier::Failed) std::rethrow_exception(accounts.error());
}

}  // namespace

DeepLinkRouter::DeepLinkRouter(QObject* parent) : QObject(parent) {}

void DeepLinkRouter::startDeepLinks() {
    runUnawaited(start());
}

QCoro::Task<> DeepLinkRouter::start() {
    const QPointer<DeepLinkRouter> self(this);
    if (!links_) co_return;
    // A start link always reads (it is the process's argument), and whatever becomes of it, the links that come
    // later are received.
    if (const std::optional<QString> startLink = links_->startLink()) co_await handle(*startLink);
    if (!self || !links_) co_return;
    connect(links_, &IncomingLinks::arrived, this, &DeepLinkRouter::takeArrived);
    takeArrived();
}

void DeepLinkRouter::takeArrived() {
    for (const QString& link : links_->takeArrived()) handleDeepLink(link);
}

void DeepLinkRouter::handleDeepLink(const QString& link) {
    runUnawaited(handle(link));
}

QCoro::Task<> DeepLinkRouter::handle(QString link) {
    if (!appState_) co_return;
    if (link.size() > kMaxLinkLength) {
        showSnack(QStringLiteral("Zelvio import rejected: ") +
                  describeError(std::make_exception_ptr(FormatError("Invalid Zelvio import link"))));
        co_return;
    }
    if (link == lastLink_) co_return;
    lastLink_ = link;
    const std::string text = link.toStdString();
    if (!ScanLoginPayload::isSignInDeepLink(text)) {
        co_await import(std::move(link));
        co_return;
    }
    try {
        pendingSignIn_ = ScanLoginPayload::decodeDeepLink(text, appState_->clock()());
        emit signInChanged();
        maybeOpenPendingSignIn();
    } catch (...) {
        showSnack(QStringLiteral("Sign-in link rejected: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<> DeepLinkRouter::import(QString link) {
    const QPointer<DeepLinkRouter> self(this);
    const QPointer<AppState> state = appState_;
    try {
        AuthAccount account = ZelvioPayload::decodeDeepLink(link.toStdString(), state->clock()());
        const QString issuer = QString::fromStdString(account.issuer);
        co_await accountsLoaded(state->accounts());
        if (!self || !state) co_return;
        co_await state->accounts().upsert(std::move(account));
        if (self) showSnack(QStringLiteral("Imported ") + issuer + QStringLiteral(" securely"));
    } catch (...) {
        if (self) showSnack(QStringLiteral("Zelvio import rejected: ") + describeError(std::current_exception()));
    }
}

void DeepLinkRouter::maybeOpenPendingSignIn() {
    if (locked() || openingSignIn_ || !pendingSignIn_) return;
    VisualEnrollResult request;
    request.scanLogin = *std::exchange(pendingSignIn_, std::nullopt);
    setOpeningSignIn(true);
    // After the current frame, so that the navigator has settled.
    QTimer::singleShot(0, this, [this, request = ScanResult(std::move(request))] {
        if (!isSignalConnected(QMetaMethod::fromSignal(&DeepLinkRouter::signInRequested))) {
            setOpeningSignIn(false);
            return;
        }
        emit signInRequested(request);
    });
}

void DeepLinkRouter::signInClosed(bool approved) {
    setOpeningSignIn(false);
    if (approved && !ReturnToCaller::moveToPreviousApp())
        showSnack(QStringLiteral("Sign-in approved. Return to the browser to finish."));
}

void DeepLinkRouter::showSnack(const QString& message) {
    QTimer::singleShot(0, this, [this, message] { emit messageRequested(message); });
}

bool DeepLinkRouter::locked() const {
    return lock_ && lock_->property("locked").toBool();
}

void DeepLinkRouter::setOpeningSignIn(bool opening) {
    openingSignIn_ = opening;
    emit signInChanged();
}

}  // namespace zelvio
