#include "state/serial_queue.h"

#include <QTimer>

namespace zelvio {

bool SerialQueue::Entry::await_ready() noexcept {
    if (queue_.busy_) return false;
    queue_.busy_ = true;
    return true;
}

void SerialQueue::leave() {
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    // The turn passes straight on; the next holder resumes from the event loop rather than inside the
    // destructor of this one's Turn.
    const std::coroutine_handle<> next = waiting_.front();
    waiting_.pop_front();
    QTimer::singleShot(0, this, [next] { next.resume(); });
}

}  // namespace zelvio
