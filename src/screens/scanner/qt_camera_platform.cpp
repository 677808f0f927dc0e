#include "screens/scanner/qt_camera_platform.h"

#include <qcorosignal.h>
#include <QCamera>
#include <QCameraDevice>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRandomGenerator>
#include <QVideoSink>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "platform/paths.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kStartLimit = 10s;
constexpr std::chrono::milliseconds kReadyLimit = 5s;
constexpr std::chrono::milliseconds kCaptureLimit = 10s;

// The camera reports through several signals; waiters need one to wake on, after which they look at what changed.
class CameraEvents final : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void happened();
};

// Deleted through the event loop: a coroutine resumed from one of its signals may be what drops the controller.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

std::string text(const QString& value) {
    return value.toStdString();
}

std::filesystem::path toPath(const QString& fileName) {
    return {QFile::encodeName(fileName).toStdString()};
}

QString toFileName(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// A name nothing in the capture directory has: the picture must never land on an existing file or link.
std::filesystem::path freshCapturePath() {
    const std::filesystem::path directory = privateCaptureDirectory();
    while (true) {
        const QString hex = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
        std::filesystem::path candidate = directory / ("capture-" + text(hex) + ".jpg");
        std::error_code error;
        const auto status = std::filesystem::symlink_status(candidate, error);
        if (status.type() == std::filesystem::file_type::not_found) return candidate;
        if (error) throw FileSystemError("Cannot check the capture file name '" + candidate.string() + "'");
    }
}

QSize largest(const QList<QSize>& sizes) {
    QSize best(0, 0);
    for (const QSize& size : sizes) {
        if (static_cast<qint64>(size.width()) * size.height() > static_cast<qint64>(best.width()) * best.height()) {
            best = size;
        }
    }
    return best;
}

class QtCameraController final : public CameraController, public std::enable_shared_from_this<QtCameraController> {
public:
    explicit QtCameraController(const QCameraDevice& device) : device_(device), events_(new CameraEvents) {}
    QtCameraController(const QtCameraController&) = delete;
    QtCameraController& operator=(const QtCameraController&) = delete;
    ~QtCameraController() override { closeSession(); }

    QCoro::Task<> initialize() override {
        const auto self = shared_from_this();
        if (released_) throw StateError("The camera has been released");
        if (device_.isNull()) throw PlatformError("The camera is no longer available");
        if (camera_) throw StateError("The camera is already initialised");
        openSession();
        camera_->start();
        const std::function<bool()> settled = [this] {
            return !camera_ || camera_->isActive() || cameraError_.has_value();
        };
        const bool inTime = co_await waitUntil(settled, kStartLimit);
        if (!camera_) throw StateError("The camera was released while starting");
        if (cameraError_) {
            const std::string message = "The camera failed to start: " + text(*cameraError_);
            closeSession();
            throw PlatformError(message);
        }
        if (!inTime) {
            closeSession();
            throw TimeoutError("The camera did not start within 10 seconds");
        }
    }

    // Qt has no capture-orientation lock on this platform: pictures keep the sensor's orientation.
    QCoro::Task<> lockPortraitUp() override {
        openCamera();
        co_return;
    }

    // Each setting is skipped where the camera lacks it: a missing feature is no failure.
    QCoro::Task<> setFlashOff() override {
        QCamera& camera = openCamera();
        if (camera.isFlashModeSupported(QCamera::FlashOff)) camera.setFlashMode(QCamera::FlashOff);
        co_return;
    }

    QCoro::Task<> setAutoFocus() override {
        QCamera& camera = openCamera();
        if (camera.isFocusModeSupported(QCamera::FocusModeAuto)) camera.setFocusMode(QCamera::FocusModeAuto);
        co_return;
    }

    QCoro::Task<> setAutoExposure() override {
        QCamera& camera = openCamera();
        if (camera.isExposureModeSupported(QCamera::ExposureAuto)) camera.setExposureMode(QCamera::ExposureAuto);
        co_return;
    }

    QCoro::Task<> setFocusPointToCentre() override {
        QCamera& camera = openCamera();
        if (camera.supportedFeatures().testFlag(QCamera::Feature::CustomFocusPoint)) {
            camera.setCustomFocusPoint(QPointF(0.5, 0.5));
        }
        co_return;
    }

    // Qt has no exposure point; automatic exposure meters the whole frame.
    QCoro::Task<> setExposurePointToCentre() override {
        openCamera();
        co_return;
    }

    QCoro::Task<std::filesystem::path> takePicture() override {
        const auto self = shared_from_this();
        if (!openCamera().isActive()) throw StateError("The camera is not running");
        const std::function<bool()> ready = [this] { return !imageCapture_ || imageCapture_->isReadyForCapture(); };
        if (!co_await waitUntil(ready, kReadyLimit)) throw TimeoutError("The camera is not ready to take a picture");
        openCamera();

        const std::filesystem::path file = freshCapturePath();
        const int id = imageCapture_->captureToFile(toFileName(file));
        if (id < 0) throw PlatformError("Cannot take a picture: " + text(imageCapture_->errorString()));
        const std::function<bool()> settled = [this, id] { return !imageCapture_ || outcomes_.count(id) != 0; };
        const bool inTime = co_await waitUntil(settled, kCaptureLimit);
        auto outcome = outcomes_.extract(id);
        if (outcome.empty()) {
            abandoned_.insert(id);  // removed when it still arrives
            if (!inTime) throw TimeoutError("The camera took no picture within 10 seconds");
            throw StateError("The camera was released while taking a picture");
        }
        if (outcome.mapped().error) throw PlatformError("Cannot take a picture: " + text(*outcome.mapped().error));
        co_return toPath(outcome.mapped().fileName);
    }

    void showPreviewIn(QVideoSink* sink) override {
        previewSink_ = sink;
        if (session_) session_->setVideoSink(sink);
    }

    QCoro::Task<> release() override {
        released_ = true;
        closeSession();
        co_return;
    }

private:
    struct CaptureOutcome {
        QString fileName;
        std::optional<QString> error;
    };

    // Opens the device at its highest still resolution, with no audio input.
    void openSession() {
        camera_ = std::make_unique<QCamera>(device_);
        imageCapture_ = std::make_unique<QImageCapture>();
        imageCapture_->setQuality(QImageCapture::HighQuality);
        imageCapture_->setFileFormat(QImageCapture::JPEG);
        if (const QSize size = largest(device_.photoResolutions()); !size.isEmpty()) imageCapture_->setResolution(size);
        session_ = std::make_unique<QMediaCaptureSession>();
        session_->setCamera(camera_.get());
        session_->setImageCapture(imageCapture_.get());
        session_->setVideoSink(previewSink_);
        cameraError_.reset();

        CameraEvents* events = events_.get();
        QObject::connect(camera_.get(), &QCamera::activeChanged, events, &CameraEvents::happened);
        QObject::connect(camera_.get(), &QCamera::errorOccurred, events,
                         [this, events](QCamera::Error /*error*/, const QString& message) {
                             cameraError_ = message;
                             Q_EMIT events->happened();
                         });
        QObject::connect(imageCapture_.get(), &QImageCapture::readyForCaptureChanged, events, &CameraEvents::happened);
        QObject::connect(imageCapture_.get(), &QImageCapture::imageSaved, events,
                         [this, events](int id, const QString& fileName) {
                             if (abandoned_.erase(id) != 0) {
                                 QFile::remove(fileName);
                                 return;
                             }
                             outcomes_[id] = CaptureOutcome{fileName, std::nullopt};
                             Q_EMIT events->happened();
                         });
        QObject::connect(imageCapture_.get(), &QImageCapture::errorOccurred, events,
                         [this, events](int id, QImageCapture::Error /*error*/, const QString& message) {
                             if (abandoned_.erase(id) != 0) return;
                             outcomes_[id] = CaptureOutcome{QString(), message};
                             Q_EMIT events->happened();
                         });
    }

    // Stops the camera and frees the device. Waiters wake up and find it gone.
    void closeSession() {
        if (camera_) camera_->stop();
        session_.reset();
        imageCapture_.reset();
        camera_.reset();
        if (events_) Q_EMIT events_->happened();
    }

    QCamera& openCamera() const {
        if (!camera_) throw StateError(released_ ? "The camera has been released" : "The camera is not initialised");
        return *camera_;
    }

    // True once `done` holds, false when `limit` passed first. Checks before every wait, so an event that came
    // before the wait began is not missed.
    QCoro::Task<bool> waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const QDeadlineTimer deadline(limit);
        while (!done()) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
            if (remaining <= 0ms) co_return false;
            const auto woke = co_await qCoro(events_.get(), &CameraEvents::happened, remaining);
            if (!woke) co_return done();
        }
        co_return true;
    }

    QCameraDevice device_;
    std::unique_ptr<CameraEvents, DeleteLater> events_;
    QPointer<QVideoSink> previewSink_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> imageCapture_;
    // Declared last so that it goes first: it refers to the camera and the capture.
    std::unique_ptr<QMediaCaptureSession> session_;
    std::optional<QString> cameraError_;
    std::map<int, CaptureOutcome> outcomes_;
    std::set<int> abandoned_;
    bool released_ = false;
};

}  // namespace

QCoro::Task<std::vector<CameraInfo>> QtCameraPlatform::listCameras() {
    std::vector<CameraInfo> cameras;
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    cameras.reserve(static_cast<std::size_t>(devices.size()));
    for (const QCameraDevice& device : devices) {
        cameras.push_back(CameraInfo{QString::fromUtf8(device.id()), device.description(),
                                     device.position() == QCameraDevice::BackFace});
    }
    co_return cameras;
}

std::shared_ptr<CameraController> QtCameraPlatform::createController(const CameraInfo& camera) {
    const QByteArray id = camera.id.toUtf8();
    QCameraDevice chosen;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (device.id() == id) chosen = device;
    }
    return std::make_shared<QtCameraController>(chosen);
}

// Desktop Linux has no vibration motor to drive.
void QtCameraPlatform::hapticPulse() {}

}  // namespace zelvio

#include "qt_camera_platform.moc"
