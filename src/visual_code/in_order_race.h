#pragma once
// Work items searched side by side on a few threads with the outcome of one after the other: the earliest item
// that succeeds decides, items after it are skipped or may stop, and items before it always finish.

#include <atomic>
#include <cstddef>
#include <functional>

namespace zelvio {

class InOrderRace {
public:
    explicit InOrderRace(std::size_t count) : count_(count), decided_(count) {}

    // Calls attempt(i) for the items in order of their index, each once, on up to four threads (this one among
    // them), and returns when no item is left that could still decide. attempt returns whether item i succeeded.
    // An exception thrown by an attempt is thrown here once every thread has stopped.
    void run(const std::function<bool(std::size_t)>& attempt);

    // Whether an item before i has succeeded, so that nothing item i finds can matter any more.
    bool overtaken(std::size_t i) const { return decided_.load(std::memory_order_relaxed) < i; }
    // The earliest item that succeeded, or the item count when none did.
    std::size_t decided() const { return decided_.load(); }

private:
    void work(const std::function<bool(std::size_t)>& attempt);

    std::size_t count_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> decided_;
};

}  // namespace zelvio
