#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "screens/scanner/camera_platform.h"

class QQmlEngine;
class QJSEngine;

namespace zelvio {

// An operation that several coroutines may wait for, each as often as it likes; it ends once, possibly with an
// error. Waiters are resumed in the order they came, from within finish().
class SharedCompletion {
public:
    bool done() const { return done_; }
    const std::exception_ptr& error() const { return error_; }

    void finish(std::exception_ptr error = nullptr) {
        if (done_) return;
        done_ = true;
        error_ = std::move(error);
        const auto waiting = std::exchange(waiters_, {});
        for (const auto handle : waiting) handle.resume();
    }

    // Never raises: the waiter reads error() itself.
    auto wait() {
        struct Awaiter {
            SharedCompletion& completion;
            bool await_ready() const noexcept { return completion.done_; }
            void await_suspend(std::coroutine_handle<> handle) { completion.waiters_.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    bool done_ = false;
    std::exception_ptr error_;
    std::vector<std::coroutine_handle<>> waiters_;
};

// What every scanner page shares: the camera platform, the process-wide chain of camera operations (so a page never
// opens the camera while another one is still releasing it) and the lookup of the device's cameras. QML reaches it
// as the singleton CameraHub of Zelvio.Scanner.
class CameraHub : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using CameraOperation = std::function<QCoro::Task<>()>;

    explicit CameraHub(std::shared_ptr<CameraPlatform> platform, QObject* parent = nullptr);
    ~CameraHub() override;

    CameraPlatform& platform() const { return *platform_; }

    // Starts `operation` once every operation queued before it has finished; its errors are swallowed. The task
    // ends when the operation has, and may be dropped.
    QCoro::Task<> runCameraSerial(CameraOperation operation);
    // The device's cameras; concurrent callers share one lookup, and a lookup that failed or found nothing is made
    // again by the next caller.
    QCoro::Task<std::vector<CameraInfo>> loadCameras();
    // Starts the lookup early, so the list is ready when a scanner opens.
    Q_INVOKABLE void prewarm();
    void hapticPulse();

    // The instance every scanner uses; without one, the first use makes a hub over the device's cameras (Qt
    // Multimedia) owned by the application object.
    static void setInstance(CameraHub* hub);
    static CameraHub* instance();
    static CameraHub* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    struct Lookup {
        SharedCompletion completion;
        std::vector<CameraInfo> cameras;
    };
    static QCoro::Task<> runLookup(std::shared_ptr<CameraPlatform> platform, std::shared_ptr<Lookup> lookup);
    static QCoro::Task<> runAfter(std::shared_ptr<SharedCompletion> previous, std::shared_ptr<SharedCompletion> own,
                                  CameraOperation operation);

    std::shared_ptr<CameraPlatform> platform_;
    std::shared_ptr<SharedCompletion> serialTail_;
    std::shared_ptr<Lookup> cachedLookup_;
};

}  // namespace zelvio
