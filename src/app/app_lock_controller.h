#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>

#include <memory>

#include "app/app_unlocker.h"

class QQmlEngine;
class QJSEngine;

namespace zelvio {

class AppState;

// The app lock: set when the app leaves the foreground with the setting on, cleared only by an unlock the user
// passes. It also hands the logins to the system's autofill while unlocked. QML reaches it as the singleton
// AppLockController of Zelvio.App, made on first use over AppState's device authentication; the root's lock
// overlay is shown while `locked`.
class AppLockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    // An unlock is waiting for the device's answer.
    Q_PROPERTY(bool unlocking READ unlocking NOTIFY unlockingChanged)

public:
    // Starts unlocked, follows the application's state from now on, and hands the logins to the autofill once
    // they are loaded.
    AppLockController(AppState& state, std::shared_ptr<AppUnlocker> unlocker, QObject* parent = nullptr);

    bool locked() const { return locked_; }
    bool unlocking() const { return unlocking_; }

    // The app became inactive, paused or hidden: locks when `lockOnBackground`; never unlocks.
    Q_INVOKABLE void onBackground(bool lockOnBackground);
    // Asks the unlocker while locked and unlocks when it answers true; the answer is whether the app is unlocked.
    QCoro::Task<bool> requestUnlock();
    // The overlay's Unlock button: unlock, refresh the autofill, then emit unlocked(). Ignored while an unlock is
    // already waiting for its answer.
    Q_INVOKABLE void unlock();
    // Waits for the logins to load and, unless locked, hands them to the autofill; failures are dropped.
    QCoro::Task<> syncAutofillSession();

    static AppLockController* create(QQmlEngine* engine, QJSEngine* scriptEngine);

signals:
    void lockedChanged();
    void unlockingChanged();
    // The unlock flow has ended unlocked: what waited for it (a pending sign-in) may go on.
    void unlocked();

private:
    void onApplicationStateChanged(Qt::ApplicationState applicationState);
    QCoro::Task<> unlockFlow();
    void setLocked(bool locked);
    void setUnlocking(bool unlocking);

    AppState& state_;
    std::shared_ptr<AppUnlocker> unlocker_;
    bool locked_ = false;
    bool unlocking_ = false;
};

}  // namespace zelvio
