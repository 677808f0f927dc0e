#pragma once
// The camera as the scanner uses it, behind an interface: the device's cameras through Qt Multimedia in the app,
// a scripted camera that "captures" prepared pictures in tests and screenshots.

#include <qcorotask.h>
#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

class QVideoSink;

namespace zelvio {

struct CameraInfo {
    QString id;
    QString description;
    bool facesBack = false;
};

// One opened camera. Every operation may raise; the scanner decides which errors matter.
class CameraController {
public:
    virtual ~CameraController() = default;

    // Opens the camera at its highest still resolution, without audio.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> lockPortraitUp() = 0;
    virtual QCoro::Task<> setFlashOff() = 0;
    virtual QCoro::Task<> setAutoFocus() = 0;
    virtual QCoro::Task<> setAutoExposure() = 0;
    // Focus and exposure metering at the centre of the frame.
    virtual QCoro::Task<> setFocusPointToCentre() = 0;
    virtual QCoro::Task<> setExposurePointToCentre() = 0;
    // Takes a still picture into a file only this user can read, and returns its path. The caller deletes it.
    virtual QCoro::Task<std::filesystem::path> takePicture() = 0;
    // Where the live preview goes; nullptr stops it.
    virtual void showPreviewIn(QVideoSink* sink) = 0;
    virtual QCoro::Task<> release() = 0;
};

class CameraPlatform {
public:
    virtual ~CameraPlatform() = default;

    virtual QCoro::Task<std::vector<CameraInfo>> listCameras() = 0;
    virtual std::shared_ptr<CameraController> createController(const CameraInfo& camera) = 0;
    // A medium haptic pulse; nothing where the device has no vibration motor.
    virtual void hapticPulse() = 0;
};

}  // namespace zelvio
