#include "app/app_lock_controller.h"

#include <qcorosignal.h>
#include <QGuiApplication>
#include <QPointer>

#include <utility>

#include "app/local_auth_unlocker.h"
#include "state/app_state.h"
#include "state/worker.h"

namespace zelvio {

AppLockController::AppLockController(AppState& state, std::shared_ptr<AppUnlocker> unlocker, QObject* parent)
    : QObject(parent), state_(state), unlocker_(std::move(unlocker)) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppLockController::onApplicationStateChanged);
    runUnawaited(syncAutofillSession());
}

void AppLockController::onApplicationStateChanged(Qt::ApplicationState applicationState) {
    // Resuming needs nothing: the overlay follows `locked`.
    if (applicationState == Qt::ApplicationActive) return;
    const bool lockOnBackground = state_.settings().lockOnBackground();
    onBackground(lockOnBackground);
    if (lockOnBackground) state_.autofill().syncLogins();
}

void AppLockController::onBackground(bool lockOnBackground) {
    if (lockOnBackground) setLocked(true);
}

QCoro::Task<bool> AppLockController::requestUnlock() {
    if (!locked_) co_return true;
    const QPointer<AppLockController> self(this);
    bool passed = false;
    try {
        passed = co_await unlocker_->unlock();
    } catch (...) {
        // A device that fails to ask is a refusal.
    }
    if (!self || !passed) co_return false;
    // Leaving the foreground while the device asked (its prompt takes the focus on a desktop) does not undo the
    // answer: the user passed after the lock was set.
    setLocked(false);
    co_return true;
}

void AppLockController::unlock() {
    // One prompt at a time: a second press would stack a second device dialog.
    if (unlocking_) return;
    runUnawaited(unlockFlow());
}

QCoro::Task<> AppLockController::unlockFlow() {
    const QPointer<AppLockController> self(this);
    setUnlocking(true);
    const bool unlockedNow = co_await requestUnlock();
    if (!self) co_return;
    setUnlocking(false);
    if (!unlockedNow) co_return;
    co_await syncAutofillSession();
    // Locked again meanwhile: what waits for an unlock waits for the next one.
    if (self && !locked_) emit unlocked();
}

QCoro::Task<> AppLockController::syncAutofillSession() {
    const QPointer<AppLockController> self(this);
    // Reading the list is what loads the logins at start.
    ListNotifier& logins = state_.logins();
    while (logins.status() == ListNotifier::Loading) {
        co_await qCoro(&logins, &ListNotifier::changed);
        if (!self) co_return;
    }
    if (logins.status() == ListNotifier::Loaded && !locked_) state_.autofill().syncLogins();
}

void AppLockController::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    emit lockedChanged();
}

void AppLockController::setUnlocking(bool unlocking) {
    if (unlocking == unlocking_) return;
    unlocking_ = unlocking;
    emit unlockingChanged();
}

AppLockController* AppLockController::create(QQmlEngine* engine, QJSEngine* scriptEngine) {
    AppState& state = *AppState::create(engine, scriptEngine);
    // Owned by the engine, so it stops following the application with the root.
    return new AppLockController(state, std::make_shared<LocalAuthUnlocker>(state.deviceAuth()));
}

}  // namespace zelvio
