#include "platform/call_time_limit.h"

namespace zelvio {

Watchdog::Watchdog(std::chrono::milliseconds limit)
    : cancellable_(g_cancellable_new()), thread_([this, limit] { watch(limit); }) {}

Watchdog::~Watchdog() {
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_one();
    thread_.join();
    g_object_unref(cancellable_);
}

void Watchdog::watch(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, limit, [this] { return finished_; })) return;
    expired_ = true;
    lock.unlock();
    g_cancellable_cancel(cancellable_);
}

}  // namespace zelvio
