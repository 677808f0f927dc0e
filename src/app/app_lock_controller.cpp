#include "app/app_lock_controller.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <utility>

#include "app/local_auth_unlocker.h"
#include "state/app_state.h"
#include "state/worker.h"

namespace zelvio {
namespace {

// Waits until `list` has left the loading state. The waiting coroutine resumes from the event loop, and never once
// `context` is gone.
class ListLoaded {
public:
    ListLoaded(QObject& context, const ListNotifier& list) : context_(&context), list_(&list) {}

    bool await_ready() const noexcept { return list_->status() != ListNotifier::Loading; }

    void await_suspend(std::coroutine_handle<> waiting) {
        auto* watcher = new QObject(context_);
        QObject::connect(list_, &ListNotifier::changed, watcher, [list = list_, watcher, waiting] {
            if (list->status() == ListNotifier::Loading) return;
            QObject::disconnect(list, nullptr, watcher, nullptr);
            QTimer::singleShot(0, watcher, [watcher, waiting] {
                watcher->deleteLater();
                waiting.resume();
            });
        });
    }

    void await_resume() const noexcept {}

private:
    QObject* context_;
    const ListNotifier* list_;
};

}  // namespace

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
    // Reading the list is what loads the logins at start.
    const ListNotifier& logins = state_.logins();
    co_await ListLoaded(*this, logins);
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
