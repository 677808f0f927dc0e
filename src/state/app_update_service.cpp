#include "state/app_update_service.h"

#include <QCoreApplication>

#include "build_config.h"

namespace zelvio {
namespace {

class HttpsAppUpdates final : public AppUpdateService {
public:
    explicit HttpsAppUpdates(const ServiceConfig& config) : service_(config) {}

    InstalledPackage installedPackage() override {
        return {.version = installedAppVersion().toStdString(), .buildNumber = std::to_string(build::kBuildNumber)};
    }
    ZelvioUpdateCheck check(const std::string& installedVersion, std::int64_t installedBuildNumber) override {
        return service_.check(installedVersion, installedBuildNumber);
    }
    std::string downloadRelease(const ZelvioRelease& release,
                                const ZelvioUpdateService::Progress& onProgress) override {
        return service_.downloadRelease(release, onProgress);
    }
    void installLocalPackage(const std::string& path) override { service_.installLocalPackage(path); }
    void cancelDownload() override { service_.cancelDownload(); }
    void close() override { service_.close(); }

private:
    ZelvioUpdateService service_;
};

}  // namespace

QString installedAppVersion() {
    const QString given = QCoreApplication::applicationVersion();
    return given.isEmpty() ? QString::fromUtf8(build::kVersion) : given;
}

std::shared_ptr<AppUpdateService> openAppUpdates(const ServiceConfig& config) {
    return std::make_shared<HttpsAppUpdates>(config);
}

}  // namespace zelvio
