#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errors.h"

namespace zelvio {
namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw FileSystemError(std::string(what) + ", path = '" + path.string() + "' (OS Error: " + std::strerror(error) +
                          ", errno = " + std::to_string(error) + ")");
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a deferred write error, so the writer checks it.
    int release() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

}  // namespace

Bytes readWholeFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throwFileError("Cannot open file", path, errno);
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot read file", path, errno);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

void replaceFileDurably(const std::filesystem::path& path, const std::filesystem::path& temporary, ByteView bytes) {
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) throwFileError("Cannot open file", temporary, errno);
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            if (count < 0) {
                if (errno == EINTR) continue;
                throwFileError("Cannot write file", temporary, errno);
            }
            written += static_cast<std::size_t>(count);
        }
        if (::fsync(fd.get()) != 0) throwFileError("Cannot flush file", temporary, errno);
        if (fd.release() != 0) throwFileError("Cannot close file", temporary, errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) throwFileError("Cannot rename file", temporary, errno);
    // The rename itself is only durable once the directory entry is on storage.
    const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) throwFileError("Cannot flush directory", directory, errno);
}

}  // namespace zelvio
