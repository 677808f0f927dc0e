#include "screens/scanner/circular_code_camera_screen_state.h"

#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
namespace {

using Mode = CircularCodeCameraScreenState::CircularCodeScanMode;

struct ModeTexts {
    const char* title;
    const char* instruction;
    const char* otherKind;
};

ModeTexts textsOf(Mode mode) {
    switch (mode) {
        case Mode::SignIn:
            return {"Scan to sign-in", "Hold the sign-in circle in the ring.\nConfirm the match code next.",
                    "This is not a sign-in request."};
        case Mode::DeviceLink:
            return {"Scan to link Zelvio", "Hold the other phone’s Link a device circle in the ring.",
                    "This is not a Link a device code."};
        case Mode::Enrollment:
            break;
    }
    return {"Scan circular code", "Hold a Postrix or Chirpel MFA circular code in the ring.\nFill the ring.",
            "This is not an account enrollment code."};
}

bool hasWantedKind(Mode mode, const VisualEnrollResult& result) {
    switch (mode) {
        case Mode::SignIn:
            return result.scanLogin.has_value();
        case Mode::DeviceLink:
            return result.deviceLink.has_value();
        case Mode::Enrollment:
            break;
    }
    return result.account.has_value();
}

// A packet of another kind counts as a failure worded for the mode.
VisualEnrollResult sortedForMode(Mode mode, VisualEnrollResult result) {
    if (hasWantedKind(mode, result) || !(result.account || result.scanLogin || result.deviceLink)) return result;
    return VisualEnrollResult{.fail = VisualEnrollFail::wrongKind, .message = textsOf(mode).otherKind};
}

QString hintFor(const VisualEnrollResult& result) {
    const auto messageOr = [&](const char* fallback) {
        return result.message ? QString::fromStdString(*result.message) : QString::fromUtf8(fallback);
    };
    switch (*result.fail) {
        case VisualEnrollFail::noCode:
            return QStringLiteral("No lock yet — fill the ring, zoom the page, or use Open in Zelvio on this phone.");
        case VisualEnrollFail::wrongKind:
            return messageOr("Circular code found, but it is not the expected Zelvio packet.");
        case VisualEnrollFail::expired:
            return QStringLiteral(
                "This enrollment code has expired. Generate a new one in the product you are pairing.");
        case VisualEnrollFail::invalid:
            break;
    }
    return messageOr("Could not read this circular code.");
}

QCoro::Task<> initialize(std::shared_ptr<CameraController> controller, std::shared_ptr<SharedCompletion> done) {
    std::exception_ptr error;
    try {
        co_await controller->initialize();
    } catch (...) {
        error = std::current_exception();
    }
    done->finish(error);
}

// A capture nobody will decode still holds whatever the camera saw.
void removeCapture(const std::filesystem::path& capture) {
    std::error_code ignored;
    std::filesystem::remove(capture, ignored);
}

}  // namespace

CircularCodeCameraScreenState::CircularCodeCameraScreenState(QObject* parent)
    : CircularCodeCameraScreenState(kScanInterval, parent) {}

CircularCodeCameraScreenState::CircularCodeCameraScreenState(std::chrono::milliseconds scanInterval, QObject* parent)
    : QObject(parent) {
    timer_.setInterval(scanInterval);
    connect(&timer_, &QTimer::timeout, this, &CircularCodeCameraScreenState::scanOnce);
}

CircularCodeCameraScreenState::~CircularCodeCameraScreenState() {
    dispose();
}

void CircularCodeCameraScreenState::setAppState(AppState* state) {
    if (appState_ == state) return;
    appState_ = state;
    emit appStateChanged();
}

void CircularCodeCameraScreenState::setCameraHub(CameraHub* hub) {
    if (hub_ == hub) return;
    hub_ = hub;
    emit cameraHubChanged();
}

void CircularCodeCameraScreenState::setMode(CircularCodeScanMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    emit modeChanged();
}

QString CircularCodeCameraScreenState::title() const {
    return QString::fromUtf8(textsOf(mode_).title);
}

QString CircularCodeCameraScreenState::instruction() const {
    return QString::fromUtf8(textsOf(mode_).instruction);
}

void CircularCodeCameraScreenState::setVideoSink(QVideoSink* sink) {
    if (videoSink_ == sink) return;
    videoSink_ = sink;
    if (ready_ && controller_) controller_->showPreviewIn(sink);
    emit videoSinkChanged();
}

void CircularCodeCameraScreenState::start() {
    if (started_ || disposed_) return;
    started_ = true;
    if (!hub_) setCameraHub(CameraHub::instance());
    if (qGuiApp != nullptr) {
        lifecycle_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                             &CircularCodeCameraScreenState::applicationStateChanged);
    }
    initCamera();
}

void CircularCodeCameraScreenState::initCamera() {
    if (!hub_) return;
    hub_->runCameraSerial([self = QPointer(this)] { return initCameraUnlocked(self); });
}

QCoro::Task<> CircularCodeCameraScreenState::initCameraUnlocked(QPointer<CircularCodeCameraScreenState> self) {
    if (!self || self->disposed_ || self->controller_ || !self->hub_) co_return;
    const QPointer<CameraHub> hub = self->hub_;
    Controller controller;
    std::shared_ptr<SharedCompletion> initializing;
    std::exception_ptr lookupError;
    try {
        const std::vector<CameraInfo> cameras = co_await hub->loadCameras();
        if (!self || self->disposed_ || !hub) co_return;
        if (cameras.empty()) throw StateError("No camera is available");
        const auto back = std::find_if(cameras.begin(), cameras.end(), [](const CameraInfo& c) { return c.facesBack; });
        controller = hub->platform().createController(back != cameras.end() ? *back : cameras.front());
        if (controller) {
            initializing = std::make_shared<SharedCompletion>();
            self->controller_ = controller;
            self->initializing_ = initializing;
            // Started, not waited for here: disposeController waits for it too.
            initialize(controller, initializing);
        }
    } catch (...) {
        lookupError = std::current_exception();
    }
    if (lookupError || !controller) {
        if (self && !self->disposed_) {
            self->setCameraError(lookupError ? describeError(lookupError) : QStringLiteral("Camera failed to start"));
        }
        co_return;
    }

    co_await initializing->wait();
    if (!initializing->error()) {
        if (!self || !self->isCurrent(controller)) co_return;
        self->cameraError_.clear();
        self->ready_ = true;
        controller->showPreviewIn(self->videoSink_);
        emit self->cameraChanged();
        self->setScanning(true);
        configureCapture(self, controller);
        co_return;
    }
    if (self && self->controller_ == controller) {
        self->controller_.reset();
        self->initializing_.reset();
    }
    try {
        co_await controller->release();
    } catch (...) {
        // A camera that did not open may not release either.
    }
    if (self && !self->disposed_) self->setCameraError(QStringLiteral("Camera failed to start"));
}

QCoro::Task<> CircularCodeCameraScreenState::configureCapture(QPointer<CircularCodeCameraScreenState> self,
                                                              Controller controller) {
    try {
        co_await controller->lockPortraitUp();
    } catch (...) {
        // Some cameras cannot lock their orientation; the rest still applies.
    }
    // Each step may fail on a camera without that feature; the steps after a failure are skipped, scanning is not.
    try {
        if (!self || !self->isCurrent(controller)) co_return;
        co_await controller->setFlashOff();
        if (!self || !self->isCurrent(controller)) co_return;
        co_await controller->setAutoFocus();
        if (!self || !self->isCurrent(controller)) co_return;
        co_await controller->setAutoExposure();
        if (!self || !self->isCurrent(controller)) co_return;
        co_await controller->setFocusPointToCentre();
        if (!self || !self->isCurrent(controller)) co_return;
        co_await controller->setExposurePointToCentre();
    } catch (...) {
        // A camera without one of these features still scans.
    }
    if (self && self->isCurrent(controller) && !self->accepted_) self->startScanLoop();
}

void CircularCodeCameraScreenState::startScanLoop() {
    timer_.start();
    scanOnce();
}

void CircularCodeCameraScreenState::scanOnce() {
    if (capturing_ || accepted_ || disposed_ || !ready_ || !controller_ || !appState_) return;
    capturing_ = controller_;
    if (!scanning_) setScanning(true);
    capture(QPointer(this), controller_);
}

QCoro::Task<> CircularCodeCameraScreenState::capture(QPointer<CircularCodeCameraScreenState> self,
                                                     Controller controller) {
    // Each wait ends here when the screen was torn down, left the camera or accepted meanwhile.
    const auto stillWanted = [&] { return self && self->isCurrent(controller) && !self->accepted_; };
    std::optional<VisualEnrollResult> result;
    try {
        const std::filesystem::path picture = co_await controller->takePicture();
        AppState* state = stillWanted() ? self->appState_.data() : nullptr;
        if (state != nullptr) {
            // The shared state outlives the screen, so this coroutine always finishes; stillWanted() then tells
            // whether the screen is still there to take the result.
            result = co_await state->pictureDecoding().tryDecodePath(state, picture);
        } else {
            removeCapture(picture);
        }
    } catch (...) {
        // A failed capture or an unreadable file: the next tick tries again.
    }
    if (!self) co_return;
    if (result && stillWanted()) self->handleResult(std::move(*result));
    if (self && self->capturing_ == controller) self->capturing_.reset();
}

void CircularCodeCameraScreenState::handleResult(VisualEnrollResult result) {
    if (hasWantedKind(mode_, result)) {
        missCount_ = 0;
        accept(std::move(result));
        return;
    }
    result = sortedForMode(mode_, std::move(result));
    missCount_ = result.fail == VisualEnrollFail::noCode ? missCount_ + 1 : 0;
    maybeShowHint(result);
}

void CircularCodeCameraScreenState::maybeShowHint(const VisualEnrollResult& result) {
    if (!result.fail || (*result.fail == VisualEnrollFail::noCode && missCount_ < kMissesBeforeHint)) return;
    if (!appState_) return;
    const auto now = appState_->clock()();
    if (lastHintAt_ && now - *lastHintAt_ <= std::chrono::microseconds(3'999'999)) return;
    lastHintAt_ = now;
    const QString hint = hintFor(result);
    if (hint == hint_) return;
    hint_ = hint;
    emit hintChanged();
}

QStringList CircularCodeCameraScreenState::pictureNameFilters() {
    QStringList patterns;
    // Both cases: some file choosers match patterns case-sensitively.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format);
        patterns << QStringLiteral("*.") + suffix.toLower() << QStringLiteral("*.") + suffix.toUpper();
    }
    return {QStringLiteral("Image files (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void CircularCodeCameraScreenState::decodePicture(const QUrl& file) {
    if (!appState_ || readingPicture_ || accepted_ || disposed_ || !file.isLocalFile()) return;
    decodePictureTask(QPointer(this), file.toLocalFile().toStdString());
}

QCoro::Task<> CircularCodeCameraScreenState::decodePictureTask(QPointer<CircularCodeCameraScreenState> self,
                                                               std::filesystem::path path) {
    self->setPicture(true, {});
    // The shared state outlives the screen, so the coroutine always finishes; the screen is checked after.
    const QPointer<AppState> state = self->appState_;
    std::optional<VisualEnrollResult> result;
    QString problem;
    try {
        // Named first: g++ 12 destroys a lambda temporary of a co_await expression twice.
        auto read = [path = std::move(path)] { return VisualCodeEnrollment::readPictureFile(path); };
        Bytes picture = co_await onWorker(state, std::move(read));
        if (state) result = co_await state->pictureDecoding().tryDecodeImage(state, std::move(picture));
    } catch (...) {
        problem = describeError(std::current_exception());
    }
    if (!self || self->disposed_ || self->accepted_) co_return;
    if (result && hasWantedKind(self->mode_, *result)) {
        self->setPicture(false, {});
        self->accept(std::move(*result));
        co_return;
    }
    if (result) {
        // Not tried again as a capture is: the failure shows as the add-account page shows a picture's.
        const VisualEnrollResult failure = sortedForMode(self->mode_, std::move(*result));
        problem = QString::fromStdString(
            FormatError(failure.message.value_or("Could not read this circular code.")).description());
    }
    self->setPicture(false, problem);
}

void CircularCodeCameraScreenState::accept(VisualEnrollResult result) {
    if (disposed_ || accepted_) return;
    accepted_ = true;
    timer_.stop();
    if (hub_) hub_->hapticPulse();
    setScanning(false);
    emit accepted(ScanResult(std::move(result)));
}

void CircularCodeCameraScreenState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    disconnect(lifecycle_);
    timer_.stop();
    disposeController();
}

void CircularCodeCameraScreenState::disposeController() {
    Controller controller = std::exchange(controller_, nullptr);
    std::shared_ptr<SharedCompletion> initializing = std::exchange(initializing_, nullptr);
    // A capture on the released camera may never end; its result would be dropped anyway.
    capturing_.reset();
    if (std::exchange(ready_, false) && !disposed_) emit cameraChanged();
    if (!controller) return;
    controller->showPreviewIn(nullptr);
    if (hub_) {
        hub_->runCameraSerial([controller, initializing] { return releaseWhenInitialized(controller, initializing); });
    } else {
        releaseWhenInitialized(controller, initializing);
    }
}

QCoro::Task<> CircularCodeCameraScreenState::releaseWhenInitialized(Controller controller,
                                                                    std::shared_ptr<SharedCompletion> initializing) {
    // Whether it opened or not, it is released.
    if (initializing) co_await initializing->wait();
    try {
        co_await controller->release();
    } catch (...) {
        // Nothing more to do with a camera that will not let go.
    }
}

void CircularCodeCameraScreenState::applicationStateChanged(Qt::ApplicationState state) {
    if (disposed_) return;
    if (state == Qt::ApplicationActive) {
        if (!controller_ && !accepted_) initCamera();
        return;
    }
    // The camera is never held in the background.
    timer_.stop();
    disposeController();
}

void CircularCodeCameraScreenState::setScanning(bool scanning) {
    if (scanning_ == scanning) return;
    scanning_ = scanning;
    emit scanningChanged();
}

void CircularCodeCameraScreenState::setPicture(bool reading, const QString& problem) {
    if (readingPicture_ == reading && pictureProblem_ == problem) return;
    readingPicture_ = reading;
    pictureProblem_ = problem;
    emit pictureChanged();
}

void CircularCodeCameraScreenState::setCameraError(const QString& error) {
    if (cameraError_ == error) return;
    cameraError_ = error;
    emit cameraChanged();
}

}  // namespace zelvio
