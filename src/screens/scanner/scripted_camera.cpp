#include "screens/scanner/scripted_camera.h"

#include <QFile>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>
#include <utility>

#include "base/errors.h"

namespace zelvio {
namespace {

using Script = ScriptedCameraPlatform::Script;

// Waits at `gate` (made on first use) while `held` says so.
QCoro::Task<> passGate(bool held, std::shared_ptr<SharedCompletion>& gate) {
    if (!held) co_return;
    if (!gate) gate = std::make_shared<SharedCompletion>();
    const auto waiting = gate;
    co_await waiting->wait();
}

void open(std::shared_ptr<SharedCompletion>& gate) {
    if (auto waiting = std::exchange(gate, nullptr)) waiting->finish();
}

QVideoFrame frameOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QVideoFrame frame(QVideoFrameFormat(rgba.size(), QVideoFrameFormat::Format_RGBA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    const auto rowBytes = static_cast<std::size_t>(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(frame.bits(0) + static_cast<std::ptrdiff_t>(y) * frame.bytesPerLine(0), rgba.constScanLine(y),
                    rowBytes);
    }
    frame.unmap();
    return frame;
}

class ScriptedCameraController final : public CameraController {
public:
    explicit ScriptedCameraController(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    QCoro::Task<> initialize() override {
        ++script_->initializations;
        if (script_->failInitialize) throw PlatformError("The camera could not be opened");
        co_return;
    }
    QCoro::Task<> lockPortraitUp() override { co_return; }
    QCoro::Task<> setFlashOff() override { co_return; }
    QCoro::Task<> setAutoFocus() override { co_return; }
    QCoro::Task<> setAutoExposure() override { co_return; }
    QCoro::Task<> setFocusPointToCentre() override { co_return; }
    QCoro::Task<> setExposurePointToCentre() override { co_return; }

    QCoro::Task<std::filesystem::path> takePicture() override {
        const std::shared_ptr<Script> script = script_;
        while (script->captures.empty() && !released_) {
            if (!script->captureGate) script->captureGate = std::make_shared<SharedCompletion>();
            const auto gate = script->captureGate;
            ++script->waitingForCapture;
            co_await gate->wait();
            --script->waitingForCapture;
        }
        if (released_) throw StateError("The camera was released");
        Capture capture = std::move(script->captures.front());
        script->captures.pop_front();
        ++script->picturesTaken;
        const std::filesystem::path file = std::filesystem::path(script->directory.path().toStdString()) /
                                           ("capture-" + std::to_string(++script->fileNumber) + ".png");
        switch (capture.kind) {
            case Capture::Kind::failure:
                throw PlatformError("The picture could not be taken");
            case Capture::Kind::unreadable:
                co_return file;
            case Capture::Kind::picture:
                break;
        }
        QFile out(QString::fromStdString(file.string()));
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(capture.picture.data()),
                      static_cast<qint64>(capture.picture.size())) != static_cast<qint64>(capture.picture.size())) {
            throw FileSystemError("Cannot write " + file.string());
        }
        co_return file;
    }

    void showPreviewIn(QVideoSink* sink) override {
        if (sink != nullptr && !script_->preview.isNull()) sink->setVideoFrame(frameOf(script_->preview));
    }

    QCoro::Task<> release() override {
        const std::shared_ptr<Script> script = script_;
        // Any capture still waiting ends with an error.
        released_ = true;
        open(script->captureGate);
        co_await passGate(script->holdReleases, script->releaseGate);
        ++script->releases;
    }

private:
    using Capture = ScriptedCameraPlatform::Capture;

    std::shared_ptr<Script> script_;
    bool released_ = false;
};

}  // namespace

ScriptedCameraPlatform::ScriptedCameraPlatform(std::vector<CameraInfo> cameras) {
    script_->cameras = std::move(cameras);
}

void ScriptedCameraPlatform::queueCapture(Capture capture) {
    script_->captures.push_back(std::move(capture));
    open(script_->captureGate);
}

void ScriptedCameraPlatform::letLookupsGo() {
    script_->holdLookups = false;
    open(script_->lookupGate);
}

void ScriptedCameraPlatform::letReleasesGo() {
    script_->holdReleases = false;
    open(script_->releaseGate);
}

QCoro::Task<std::vector<CameraInfo>> ScriptedCameraPlatform::listCameras() {
    const std::shared_ptr<Script> script = script_;
    ++script->lookups;
    co_await passGate(script->holdLookups, script->lookupGate);
    if (script->failLookup) throw PlatformError("The cameras could not be listed");
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return std::vector<CameraInfo>(script->cameras);
}

std::shared_ptr<CameraController> ScriptedCameraPlatform::createController(const CameraInfo& camera) {
    script_->openedCameraIds.push_back(camera.id.toStdString());
    return std::make_shared<ScriptedCameraController>(script_);
}

}  // namespace zelvio
