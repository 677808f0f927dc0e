#pragma once
// One-off background jobs awaited from coroutines on the UI thread.

#include <qcorotask.h>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvio {
namespace detail {

template <class T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct WorkerOutcome<void> {
    std::exception_ptr error;
};

template <class T>
class WorkerAwaiter {
public:
    WorkerAwaiter(QObject* context, QFuture<WorkerOutcome<T>> future) : context_(context), future_(std::move(future)) {}

    // Always suspends, even for a job that is already done, so the caller resumes from the event loop and anything
    // it published before waiting is seen first.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        // Owned by the context: once that is gone the coroutine is never resumed into freed state.
        auto* watcher = new QFutureWatcher<WorkerOutcome<T>>(context_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(future_);
    }

    T await_resume() {
        WorkerOutcome<T> outcome = future_.result();
        if (outcome.error) std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
    }

private:
    QObject* context_;
    QFuture<WorkerOutcome<T>> future_;
};

}  // namespace detail

// Runs `job` on the global thread pool; it must own copies of everything it uses. Awaiting it gives the job's
// result, or rethrows the very exception the job raised, on the thread of `context`. Inside a coroutine, bind the
// job to a named variable first: g++ 12 destroys a lambda temporary of a co_await expression twice.
template <class Job>
auto onWorker(QObject* context, Job job) {
    using Result = std::invoke_result_t<Job&>;
    auto future = QtConcurrent::run([job = std::move(job)]() mutable {
        detail::WorkerOutcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                job();
            } else {
                outcome.value.emplace(job());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    return detail::WorkerAwaiter<Result>(context, std::move(future));
}

// Lets a task that has already started run to its end with nobody waiting for it; it must catch its own errors.
inline void runUnawaited(QCoro::Task<> task) {
    Q_UNUSED(task);
}

}  // namespace zelvio
