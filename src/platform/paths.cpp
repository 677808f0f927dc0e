#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/errors.h"
#include "platform/files.h"

namespace zelvio {
namespace {

constexpr const char* kAppDirectoryName = "app.vesk.zelvio";

[[noreturn]] void throwDirectoryError(const char* what, const std::filesystem::path& path, int error) {
    throw FileSystemError(std::string(what) + ", path = '" + path.string() + "' (OS Error: " + std::strerror(error) +
                          ", errno = " + std::to_string(error) + ")");
}

// The XDG rules ignore relative paths in these variables.
std::optional<std::filesystem::path> absolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

bool isDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::filesystem::path cacheHome() {
    if (auto cache = absolutePathFromEnvironment("XDG_CACHE_HOME")) return *cache;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache";
    }
    throw StateError("Neither XDG_CACHE_HOME nor HOME is set");
}

class DirectoryHandle {
public:
    explicit DirectoryHandle(int fd) : fd_(fd) {}
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

// Creates `directory` (0700) or checks the existing one. The checks and the chmod go through one descriptor opened
// without following links, so a name swapped in between cannot redirect them.
void makeOwnerOnlyDirectory(const std::filesystem::path& directory) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throwDirectoryError("Cannot create directory", directory, errno);
    }
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) throwDirectoryError("Refusing a symbolic link as a private directory", directory, error);
        throwDirectoryError("Cannot open directory", directory, error);
    }
    const DirectoryHandle handle(fd);
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0) throwDirectoryError("Cannot inspect directory", directory, errno);
    if (status.st_uid != ::geteuid()) {
        throwDirectoryError("Refusing another user's directory as a private directory", directory, EPERM);
    }
    // A fresh directory may also lack owner bits under an unusual umask, so anything but exactly 0700 is reset.
    if ((status.st_mode & 07777) != 0700 && ::fchmod(handle.get(), 0700) != 0) {
        throwDirectoryError("Cannot make directory private", directory, errno);
    }
}

}  // namespace

std::filesystem::path appDataDirectory() {
    std::filesystem::path base;
    // The XDG rules ignore a relative $XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        throw StateError("Neither XDG_DATA_HOME nor HOME is set");
    }
    return base / "app.vesk.zelvio";
}

std::filesystem::path privateCaptureDirectory() {
    std::filesystem::path base;
    if (auto runtime = absolutePathFromEnvironment("XDG_RUNTIME_DIR"); runtime && isDirectory(*runtime)) {
        base = *runtime;
    } else {
        base = cacheHome();
        createMissingDirectories(base);
    }
    const std::filesystem::path appDirectory = base / kAppDirectoryName;
    makeOwnerOnlyDirectory(appDirectory);
    std::filesystem::path captures = appDirectory / "captures";
    makeOwnerOnlyDirectory(captures);
    return captures;
}

}  // namespace zelvio
