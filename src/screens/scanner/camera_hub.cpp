#include "screens/scanner/camera_hub.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <stdexcept>

#include "screens/scanner/qt_camera_platform.h"

namespace zelvio {
namespace {

QPointer<CameraHub> installedInstance;

std::shared_ptr<SharedCompletion> finishedCompletion() {
    auto completion = std::make_shared<SharedCompletion>();
    completion->finish();
    return completion;
}

QCoro::Task<> ignoreOutcome(QCoro::Task<std::vector<CameraInfo>> lookup) {
    try {
        co_await lookup;
    } catch (...) {
        // The scanner looks again, and shows the error there.
    }
}

}  // namespace

CameraHub::CameraHub(std::shared_ptr<CameraPlatform> platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)), serialTail_(finishedCompletion()) {}

CameraHub::~CameraHub() = default;

QCoro::Task<> CameraHub::runCameraSerial(CameraOperation operation) {
    auto previous = std::exchange(serialTail_, std::make_shared<SharedCompletion>());
    return runAfter(std::move(previous), serialTail_, std::move(operation));
}

QCoro::Task<> CameraHub::runAfter(std::shared_ptr<SharedCompletion> previous, std::shared_ptr<SharedCompletion> own,
                                  CameraOperation operation) {
    co_await previous->wait();
    // The chain holds only the tail: earlier links go as soon as their successor has started.
    previous.reset();
    try {
        co_await operation();
    } catch (...) {
        // A camera operation's failure is its own business; the chain goes on.
    }
    own->finish();
}

// Results are returned as copies: QCoro moves from an lvalue given to co_return, which would empty the cache.
QCoro::Task<std::vector<CameraInfo>> CameraHub::loadCameras() {
    const QPointer<CameraHub> self(this);
    // A cached lookup that failed or found nothing is dropped, and the next one (maybe started meanwhile by another
    // caller) is waited for instead.
    while (self && self->cachedLookup_) {
        const auto cached = self->cachedLookup_;
        co_await cached->completion.wait();
        if (!cached->completion.error() && !cached->cameras.empty()) co_return std::vector<CameraInfo>(cached->cameras);
        if (self && self->cachedLookup_ == cached) self->cachedLookup_.reset();
    }
    if (!self) throw std::runtime_error("the camera hub is gone");

    auto lookup = std::make_shared<Lookup>();
    cachedLookup_ = lookup;
    runLookup(platform_, lookup);
    co_await lookup->completion.wait();
    if (lookup->completion.error() || lookup->cameras.empty()) {
        if (self && self->cachedLookup_ == lookup) self->cachedLookup_.reset();
    }
    if (lookup->completion.error()) std::rethrow_exception(lookup->completion.error());
    co_return std::vector<CameraInfo>(lookup->cameras);
}

QCoro::Task<> CameraHub::runLookup(std::shared_ptr<CameraPlatform> platform, std::shared_ptr<Lookup> lookup) {
    std::exception_ptr error;
    try {
        lookup->cameras = co_await platform->listCameras();
    } catch (...) {
        error = std::current_exception();
    }
    lookup->completion.finish(error);
}

void CameraHub::prewarm() {
    // Dropped at once: the lookup runs on and stays cached for the scanner.
    ignoreOutcome(loadCameras());
}

void CameraHub::hapticPulse() {
    platform_->hapticPulse();
}

void CameraHub::setInstance(CameraHub* hub) {
    installedInstance = hub;
}

CameraHub* CameraHub::instance() {
    if (!installedInstance) {
        installedInstance = new CameraHub(std::make_shared<QtCameraPlatform>(), QCoreApplication::instance());
    }
    return installedInstance;
}

CameraHub* CameraHub::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    CameraHub* hub = instance();
    QJSEngine::setObjectOwnership(hub, QJSEngine::CppOwnership);
    return hub;
}

}  // namespace zelvio
