#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>

#include <functional>
#include <memory>

#include "core/app_settings.h"

namespace zelvio {

class CodeRevealNotifier;

// The `settings` entry: the defaults until the store has been read, then the stored settings and every change,
// each published at once and saved afterwards.
class SettingsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.settings")
    Q_PROPERTY(bool hideCodes READ hideCodes NOTIFY changed)
    Q_PROPERTY(bool lockOnBackground READ lockOnBackground NOTIFY changed)
    Q_PROPERTY(qint64 clipboardClearSeconds READ clipboardClearSeconds NOTIFY changed)
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY changed)

public:
    // Starts reading the store at once. `store` is used from worker threads.
    SettingsNotifier(std::shared_ptr<AppSettingsStore> store, CodeRevealNotifier& codeReveal,
                     QObject* parent = nullptr);

    const AppSettings& value() const { return value_; }
    bool hideCodes() const { return value_.hideCodes; }
    bool lockOnBackground() const { return value_.lockOnBackground; }
    qint64 clipboardClearSeconds() const { return value_.clipboardClearSeconds; }
    bool hydrated() const { return value_.hydrated; }

    // Turning hideCodes off also hides a revealed code, so no reveal timer stays pending.
    QCoro::Task<> setHideCodes(bool value);
    QCoro::Task<> setLockOnBackground(bool value);

signals:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> commit(AppSettings settings, std::function<void()> after = {});

    std::shared_ptr<AppSettingsStore> store_;
    CodeRevealNotifier& codeReveal_;
    AppSettings value_;
    // Set by the first load or change; a load that finishes later is dropped.
    bool settled_ = false;
};

}  // namespace zelvio
