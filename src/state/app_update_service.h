#pragma once
// The update service as the updates page drives it: ZelvioUpdateService over HTTPS in the app, answers from memory
// in the screenshots. Each call but cancelDownload and close blocks; the page makes them on a worker.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "core/app_update/zelvio_release.h"
#include "core/app_update/zelvio_update_service.h"
#include "platform/service_config.h"

namespace zelvio {

// What the installed package says about itself: the version the application was given, else the one it was
// built as.
QString installedAppVersion();

struct InstalledPackage {
    std::string version;
    // As the platform gives it; the page reads it as a decimal number.
    std::string buildNumber;
};

class AppUpdateService {
public:
    virtual ~AppUpdateService() = default;

    virtual InstalledPackage installedPackage() = 0;
    virtual ZelvioUpdateCheck check(const std::string& installedVersion, std::int64_t installedBuildNumber) = 0;
    virtual std::string downloadRelease(const ZelvioRelease& release,
                                        const ZelvioUpdateService::Progress& onProgress) = 0;
    virtual void installLocalPackage(const std::string& path) = 0;
    // Both from any thread.
    virtual void cancelDownload() = 0;
    virtual void close() = 0;
};

// ZelvioUpdateService on `config`, keeping packages in the app's own "updates" directory.
std::shared_ptr<AppUpdateService> openAppUpdates(const ServiceConfig& config);

}  // namespace zelvio
