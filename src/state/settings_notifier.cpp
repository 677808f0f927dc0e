#include "state/settings_notifier.h"

#include <exception>
#include <optional>

#include "core/humanize_error.h"
#include "state/code_reveal_notifier.h"
#include "state/worker.h"

namespace zelvio {

SettingsNotifier::SettingsNotifier(std::shared_ptr<AppSettingsStore> store, CodeRevealNotifier& codeReveal,
                                   QObject* parent)
    : QObject(parent), store_(std::move(store)), codeReveal_(codeReveal) {
    load();
}

QCoro::Task<> SettingsNotifier::setHideCodes(bool value) {
    if (stored_ == Stored::Failed) co_return;
    std::function<void()> after;
    if (!value) after = [this] { codeReveal_.hide(); };
    AppSettings next = value_;
    next.hideCodes = value;
    co_await commit(next, std::move(after));
}

QCoro::Task<> SettingsNotifier::setLockOnBackground(bool value) {
    if (stored_ == Stored::Failed) co_return;
    AppSettings next = value_;
    next.lockOnBackground = value;
    co_await commit(next);
}

QCoro::Task<> SettingsNotifier::loadAgain() {
    if (stored_ != Stored::Failed || reloading_) co_return;
    reloading_ = true;
    co_await load();
    reloading_ = false;
}

void SettingsNotifier::reload() {
    loadAgain();
}

QCoro::Task<> SettingsNotifier::load() {
    const SerialQueue::Turn turn = co_await turns_.enter();
    std::optional<AppSettings> loaded;
    QString failure;
    try {
        std::function<AppSettings()> job = [store = store_] { return store->load(); };
        loaded = co_await onWorker(this, std::move(job));
    } catch (const std::exception& error) {
        failure = QString::fromStdString(humanizeZelvioError(error));
    } catch (...) {
        failure = QStringLiteral("The settings could not be read");
    }
    if (!loaded) {
        // Whatever is stored is unknown: show the defaults as not loaded, and drop a change made meanwhile.
        stored_ = Stored::Failed;
        settled_ = false;
        value_ = AppSettings{};
        loadError_ = failure;
        emit changed();
        co_return;
    }
    stored_ = Stored::Known;
    loadError_.clear();
    // A change made during the first read wins (a failed read resets this, and refuses changes until a reload).
    if (settled_) co_return;
    settled_ = true;
    value_ = *loaded;
    value_.hydrated = true;
    emit changed();
}

QCoro::Task<> SettingsNotifier::commit(AppSettings settings, std::function<void()> after) {
    settled_ = true;
    value_ = settings;
    value_.hydrated = true;
    emit changed();
    if (after) after();
    const AppSettings saved = value_;
    // Waits for the read and for every earlier save, so the last change is the one left in the store.
    const SerialQueue::Turn turn = co_await turns_.enter();
    // The read failed after this change was made: the other entries are unknown, so nothing is written.
    if (stored_ != Stored::Known) co_return;
    try {
        std::function<void()> job = [store = store_, saved] { store->save(saved); };
        co_await onWorker(this, std::move(job));
    } catch (...) {
        // A lost save keeps the published value; the next change saves all three entries again.
    }
}

}  // namespace zelvio
