#pragma once

#include <QObject>

#include <coroutine>
#include <deque>
#include <utility>

namespace zelvio {

// A first-come, first-served turn for coroutines on the UI thread: vault operations hold one so that they never
// overlap and each starts from what the one before it published.
class SerialQueue : public QObject {
public:
    // Held for the length of one operation; the next waiter gets its turn when this is destroyed.
    class Turn {
    public:
        explicit Turn(SerialQueue* queue) : queue_(queue) {}
        Turn(Turn&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (queue_ != nullptr) queue_->leave();
        }

    private:
        SerialQueue* queue_;
    };

    class Entry {
    public:
        explicit Entry(SerialQueue& queue) : queue_(queue) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiting) { queue_.waiting_.push_back(waiting); }
        Turn await_resume() noexcept { return Turn(&queue_); }

    private:
        SerialQueue& queue_;
    };

    using QObject::QObject;

    // co_await enter() gives a Turn once every earlier holder has finished.
    Entry enter() { return Entry(*this); }

private:
    void leave();

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

}  // namespace zelvio
