#pragma once
// A camera that plays a script: a fixed list of cameras (or a failing lookup) and a queue of prepared pictures,
// for the scanner's tests and the screenshot program. It counts what the scanner asked of it, and can hold the
// lookup and the release until the caller lets them go.

#include <QImage>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "screens/scanner/camera_hub.h"
#include "screens/scanner/camera_platform.h"

namespace zelvio {

class ScriptedCameraPlatform final : public CameraPlatform {
public:
    // One still picture, in the order takePicture hands them out.
    struct Capture {
        enum class Kind { picture, failure, unreadable };
        Kind kind = Kind::picture;
        Bytes picture;

        // The picture's bytes in a fresh file.
        static Capture of(Bytes picture) { return {Kind::picture, std::move(picture)}; }
        // takePicture raises.
        static Capture failure() { return {Kind::failure, {}}; }
        // A path to a file that does not exist.
        static Capture unreadable() { return {Kind::unreadable, {}}; }
    };

    // What the scanner did, and what the script says; shared with every controller, so it outlives them all.
    struct Script {
        std::vector<CameraInfo> cameras;
        bool failLookup = false;
        bool failInitialize = false;
        // Shown in every preview sink, when set.
        QImage preview;

        int lookups = 0;
        int initializations = 0;
        int releases = 0;
        int haptics = 0;
        int picturesTaken = 0;
        // takePicture calls waiting for a capture to be queued.
        int waitingForCapture = 0;
        std::vector<std::string> openedCameraIds;

        std::deque<Capture> captures;
        QTemporaryDir directory;
        int fileNumber = 0;

        bool holdLookups = false;
        std::shared_ptr<SharedCompletion> lookupGate;
        bool holdReleases = false;
        std::shared_ptr<SharedCompletion> releaseGate;
        std::shared_ptr<SharedCompletion> captureGate;
    };

    // One back-facing camera unless told otherwise.
    explicit ScriptedCameraPlatform(std::vector<CameraInfo> cameras = {{"back", "Back camera", true}});

    Script& script() { return *script_; }
    const Script& script() const { return *script_; }

    void queueCapture(Capture capture);
    // Lookups (and releases) wait, from now on, until letLookupsGo (letReleasesGo).
    void holdLookups() { script_->holdLookups = true; }
    void letLookupsGo();
    void holdReleases() { script_->holdReleases = true; }
    void letReleasesGo();

    QCoro::Task<std::vector<CameraInfo>> listCameras() override;
    std::shared_ptr<CameraController> createController(const CameraInfo& camera) override;
    void hapticPulse() override { ++script_->haptics; }

private:
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

}  // namespace zelvio
