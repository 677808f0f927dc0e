// Handing a verified package to the desktop: a private XDG tree whose default application for Debian packages is a
// small recorder, which reports the file it was given through a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/errors.h"
#include "build_config.h"
#include "core/app_update/zelvio_update_service.h"
#include "devserver_process.h"
#include "platform/default_application.h"
#include "platform/service_config.h"
#include "support/temp_dir.h"

namespace zelvio {
namespace {

namespace fs = std::filesystem;

class AppUpdateInstallTest : public ::testing::Test {
protected:
    // GLib reads the XDG variables once per process, so they are set once, before its first use.
    static void SetUpTestSuite() {
        root_ = new testing::TempDir;
        const fs::path root = root_->path();
        // The system's MIME database, but none of the system's applications.
        fs::create_directories(root / "system");
        fs::create_directory_symlink("/usr/share/mime", root / "system/mime");
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "config");
        ::setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);

        ::mkfifo((root / "handed-over").c_str(), 0600);
        const fs::path recorder = root / "recorder.sh";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << (root / "handed-over").string() << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        std::ofstream(root / "data/applications/zelvio-test-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
            << " %f\nMimeType=application/vnd.debian.binary-package;\n";
        std::ofstream(root / "config/mimeapps.list")
            << "[Default Applications]\napplication/vnd.debian.binary-package=zelvio-test-recorder.desktop\n";
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }

    // The line the recorder wrote, or "" when nothing came within 10 s.
    static std::string handedOver() {
        const int fd = ::open((root_->path() / "handed-over").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string line;
        pollfd wait{fd, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
            std::array<char, 512> buffer{};
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got <= 0) break;
            line.append(buffer.data(), static_cast<std::size_t>(got));
        }
        ::close(fd);
        return line.substr(0, line.find('\n'));
    }

    static fs::path package(const std::string& name) {
        const fs::path path = root_->path() / name;
        std::ofstream(path) << "!<arch>\n";
        return path;
    }

    static inline testing::TempDir* root_ = nullptr;
    ZelvioUpdateService service_{ServiceConfig::fromBuild(), root_->path() / "updates"};
};

TEST_F(AppUpdateInstallTest, HandsThePackageToTheDefaultApplication) {
    const fs::path deb = package("zelvio-v1.0.0-arm64.deb");
    service_.installLocalPackage(deb.string());
    EXPECT_EQ(handedOver(), deb.string());
}

// The whole road: a newer release found on the dev server, downloaded, verified and handed over.
TEST_F(AppUpdateInstallTest, ANewerReleaseFromTheServerReachesTheInstaller) {
    testing::DevServer server(0, root_->path() / "server", {"--package-size", "65536"});
    ASSERT_NE(server.port(), 0) << server.firstLine();
    ServiceConfig config = ServiceConfig::fromBuild();
    config.connectTo = {"::127.0.0.1:" + std::to_string(server.port())};
    ZelvioUpdateService service(config, root_->path() / "updates");
    const ZelvioUpdateCheck check = service.check(build::kVersion, build::kBuildNumber);
    ASSERT_TRUE(check.updateAvailable());
    std::int64_t lastReport = 0;
    const std::string path =
        service.downloadRelease(check.release, [&](std::int64_t received, std::int64_t) { lastReport = received; });
    EXPECT_EQ(lastReport, 65536);
    service.installLocalPackage(path);
    EXPECT_EQ(handedOver(), path);
}

TEST_F(AppUpdateInstallTest, NoApplicationCountsAsDone) {
    const fs::path zip = package("zelvio-v1.0.0-arm64.zip");
    EXPECT_EQ(openWithDefaultApplication(zip), DefaultApplicationOutcome::noApplication);
    EXPECT_NO_THROW(service_.installLocalPackage(zip.string()));
}

TEST_F(AppUpdateInstallTest, AMissingPackageIsNotOpened) {
    try {
        service_.installLocalPackage((root_->path() / "zelvio-v9.9.9-arm64.deb").string());
        FAIL() << "no error";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "Update package is missing");
    }
}

}  // namespace
}  // namespace zelvio
