#include "state/settings_notifier.h"

#include "state/code_reveal_notifier.h"
#include "state/worker.h"

namespace zelvio {

SettingsNotifier::SettingsNotifier(std::shared_ptr<AppSettingsStore> store, CodeRevealNotifier& codeReveal,
                                   QObject* parent)
    : QObject(parent), store_(std::move(store)), codeReveal_(codeReveal) {
    load();
}

QCoro::Task<> SettingsNotifier::setHideCodes(bool value) {
    std::function<void()> after;
    if (!value) after = [this] { codeReveal_.hide(); };
    co_await commit(value_.copyWith(value), std::move(after));
}

QCoro::Task<> SettingsNotifier::setLockOnBackground(bool value) {
    co_await commit(value_.copyWith(std::nullopt, value));
}

QCoro::Task<> SettingsNotifier::load() {
    // The store reports no failure: an unreadable one gives the defaults.
    std::function<AppSettings()> job = [store = store_] { return store->load(); };
    AppSettings loaded = co_await onWorker(this, std::move(job));
    if (settled_) co_return;
    settled_ = true;
    value_ = loaded.copyWith(std::nullopt, std::nullopt, true);
    emit changed();
}

QCoro::Task<> SettingsNotifier::commit(AppSettings settings, std::function<void()> after) {
    settled_ = true;
    value_ = settings.copyWith(std::nullopt, std::nullopt, true);
    emit changed();
    if (after) after();
    // Saves are not queued: each writes all three entries from its own value.
    std::function<void()> job = [store = store_, saved = value_] { store->save(saved); };
    co_await onWorker(this, std::move(job));
}

}  // namespace zelvio
