#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "core/app_settings.h"
#include "state/serial_queue.h"

namespace zelvio {

class CodeRevealNotifier;

// The `settings` entry: the defaults until the store has been read, then the stored settings and every change,
// each published at once and saved afterwards, one save after the other in the order of the changes.
//
// Nothing is ever saved while the stored values are unknown. A change made while the first read is still running
// is published at once and wins over the values read, but its save waits for that read: if the read fails, the
// change is dropped unsaved. After a failed read the holder shows the defaults with hydrated false (so the settings
// screen keeps its switches disabled), sets loadFailed and refuses every change (the value stays as it is, nothing
// is written) until reload() has read the store.
class SettingsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.settings")
    Q_PROPERTY(bool hideCodes READ hideCodes NOTIFY changed)
    Q_PROPERTY(bool lockOnBackground READ lockOnBackground NOTIFY changed)
    Q_PROPERTY(qint64 clipboardClearSeconds READ clipboardClearSeconds NOTIFY changed)
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY changed)
    // The store could not be read (a locked keyring); cleared once a reload succeeds.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    // The wording of the last read failure, empty when there is none.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)

public:
    // Starts reading the store at once. `store` is used from worker threads.
    SettingsNotifier(std::shared_ptr<AppSettingsStore> store, CodeRevealNotifier& codeReveal,
                     QObject* parent = nullptr);

    const AppSettings& value() const { return value_; }
    bool hideCodes() const { return value_.hideCodes; }
    bool lockOnBackground() const { return value_.lockOnBackground; }
    qint64 clipboardClearSeconds() const { return value_.clipboardClearSeconds; }
    bool hydrated() const { return value_.hydrated; }
    // Codes (and secrets) stay hidden until the settings are read, then as hideCodes says.
    bool codesHidden() const { return !value_.hydrated || value_.hideCodes; }
    bool loadFailed() const { return stored_ == Stored::Failed; }
    QString loadError() const { return loadError_; }

    // Turning hideCodes off also hides a revealed code, so no reveal timer stays pending. Both finish once the
    // change has been saved (or dropped); a refused change finishes at once.
    QCoro::Task<> setHideCodes(bool value);
    QCoro::Task<> setLockOnBackground(bool value);

    // Reads the store again after a failed read, e.g. once the keyring has been unlocked; does nothing otherwise,
    // nor while such a read is already running.
    QCoro::Task<> loadAgain();
    Q_INVOKABLE void reload();

signals:
    void changed();

private:
    enum class Stored { Loading, Failed, Known };

    QCoro::Task<> load();
    QCoro::Task<> commit(AppSettings settings, std::function<void()> after = {});

    std::shared_ptr<AppSettingsStore> store_;
    CodeRevealNotifier& codeReveal_;
    AppSettings value_;
    Stored stored_ = Stored::Loading;
    QString loadError_;
    // Set by the first load or change; a load that finishes later is dropped.
    bool settled_ = false;
    bool reloading_ = false;
    // Reads and saves take turns, so saves land in the order of the changes and none runs before a read.
    SerialQueue turns_;
};

}  // namespace zelvio
