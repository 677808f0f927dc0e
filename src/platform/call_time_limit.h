#pragma once
// Holds a blocking GLib call to its time limit.

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelvio {

// Cancels its cancellable when the time limit is reached. The blocking calls (libsecret's, GDBus's) run main
// loops of their own, so the watchdog needs a thread of its own.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return expired_.load(); }

private:
    void watch(std::chrono::milliseconds limit);

    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::atomic<bool> expired_ = false;
    std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace zelvio
