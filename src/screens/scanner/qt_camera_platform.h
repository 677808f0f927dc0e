#pragma once
// The device's cameras through Qt Multimedia. Pictures go to the private capture directory.

#include "screens/scanner/camera_platform.h"

namespace zelvio {

class QtCameraPlatform final : public CameraPlatform {
public:
    QCoro::Task<std::vector<CameraInfo>> listCameras() override;
    // A camera that has gone since it was listed gives a controller whose initialize() raises.
    std::shared_ptr<CameraController> createController(const CameraInfo& camera) override;
    void hapticPulse() override;
};

}  // namespace zelvio
