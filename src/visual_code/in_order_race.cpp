#include "visual_code/in_order_race.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace zelvio {
namespace {

// A phone's camera and interface need cores too, and the earliest items decide most searches.
constexpr unsigned kMaxThreads = 4;

}  // namespace

void InOrderRace::run(const std::function<bool(std::size_t)>& attempt) {
    const auto threads = static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads));
    std::vector<std::future<void>> helpers;
    for (std::size_t i = 1; i < std::min(threads, count_); ++i) {
        try {
            helpers.push_back(std::async(std::launch::async, [&] { work(attempt); }));
        } catch (const std::system_error&) {
            break;  // no thread to be had: the ones running take every item
        }
    }
    // The helpers are waited for even when this thread's own attempts throw: they use this object.
    std::exception_ptr failure;
    try {
        work(attempt);
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void>& helper : helpers) {
        try {
            helper.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void InOrderRace::work(const std::function<bool(std::size_t)>& attempt) {
    for (std::size_t i = next_.fetch_add(1); i < count_ && !overtaken(i); i = next_.fetch_add(1)) {
        if (!attempt(i)) continue;
        std::size_t earliest = decided_.load();
        while (i < earliest && !decided_.compare_exchange_weak(earliest, i)) {
        }
    }
}

}  // namespace zelvio
