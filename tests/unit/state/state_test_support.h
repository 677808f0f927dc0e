#pragma once
// Shared pieces of the state tests: a vault in a temporary directory with an in-memory keyring, a keyring that can
// be made to fail, and a blocking wait for a coroutine that keeps its exception.

#include <qcorotask.h>
#include <QEventLoop>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/errors.h"
#include "platform/android_autofill.h"
#include "platform/files.h"
#include "platform/memory_secure_store.h"
#include "security/encrypted_vault.h"
#include "state/app_state.h"
#include "support/scripted_device_auth.h"
#include "support/temp_dir.h"

namespace zelvio::testing {

// An in-memory keyring whose reads or writes fail with PlatformError while told to, and whose writes wait while a
// test holds `writeGate`.
class FaultySecureStore final : public SecureStore {
public:
    std::optional<std::string> read(const std::string& key) override {
        if (failReads) throw PlatformError("Secret Service unavailable");
        return entries.read(key);
    }
    std::map<std::string, std::string> readAll() override { return entries.readAll(); }
    void write(const std::string& key, const std::string& value) override {
        const std::lock_guard<std::mutex> pass(writeGate);
        if (failWrites) throw PlatformError("Secret Service unavailable");
        entries.write(key, value);
    }
    void remove(const std::string& key) override { entries.remove(key); }

    InMemorySecureStore entries;
    std::atomic<bool> failReads = false;
    std::atomic<bool> failWrites = false;
    std::mutex writeGate;
};

// Counts the hand-offs to the system's autofill; `onSync` sees the state at the moment of each.
class RecordingAutofill final : public AndroidAutofill {
public:
    void syncLogins() override {
        ++calls;
        if (onSync) onSync();
    }
    int calls = 0;
    std::function<void()> onSync;
};

// A vault directory and keyring that outlive the AppState objects made on them.
struct VaultFixture {
    TempDir directory;
    std::shared_ptr<FaultySecureStore> store = std::make_shared<FaultySecureStore>();

    EncryptedVault vault() const { return EncryptedVault::inDirectory(directory.path(), store); }
    std::filesystem::path file() const { return vault().file(); }

    AppStateConfig config(std::chrono::milliseconds revealDuration = kRevealDuration) const {
        // A device that cannot ask, unless a test scripts another: the platform's would reach the real polkit.
        return AppStateConfig{.secureStore = store,
                              .openVault = [this] { return vault(); },
                              .revealDuration = revealDuration,
                              .deviceAuth = std::make_shared<ScriptedDeviceAuth>(false, false)};
    }
};

namespace detail {
inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

// Runs the event loop until `task` has finished and rethrows what it threw.
inline void finish(QCoro::Task<> task, int timeoutMs = 10000) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> runner = detail::settle(std::move(task), error, done, loop);
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) throw std::runtime_error("the operation did not finish");
    if (error) std::rethrow_exception(error);
}

// The description of the error of kind `Error` a task ended with; empty when it succeeded.
template <class Error>
std::string failureOf(QCoro::Task<> task) {
    try {
        finish(std::move(task));
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

// Runs the event loop until the list has left the loading state.
inline void settle(const ListNotifier& list, int timeoutMs = 10000) {
    QEventLoop loop;
    QObject::connect(&list, &ListNotifier::changed, &loop, [&] {
        if (list.status() != ListNotifier::Loading) loop.quit();
    });
    if (list.status() == ListNotifier::Loading) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (list.status() == ListNotifier::Loading) throw std::runtime_error("the list is still loading");
}

}  // namespace zelvio::testing

// Lists of ids in QCOMPARE failures.
namespace QTest {
template <>
inline char* toString(const std::vector<std::string>& values) {
    QStringList parts;
    for (const auto& value : values) parts << QString::fromStdString(value);
    return qstrdup(qPrintable("[" + parts.join(", ") + "]"));
}
}  // namespace QTest
