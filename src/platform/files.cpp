#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "base/errors.h"

namespace zelvio {
namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw FileSystemError(std::string(what) + ", path = '" + path.string() + "' (OS Error: " + std::strerror(error) +
                          ", errno = " + std::to_string(error) + ")");
}

// A file or directory we will not use, though the system would let us.
[[noreturn]] void throwRefusal(const std::string& what, const std::filesystem::path& path) {
    throw FileSystemError(what + ", path = '" + path.string() + "'");
}

// Closes on every path out; the writer closes explicitly first, because close can report a deferred write error.
class Descriptor {
public:
    Descriptor(FileOperations& operations, int fd) : operations_(operations), fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) operations_.close(fd_);
    }
    int get() const { return fd_; }
    int closeNow() { return operations_.close(std::exchange(fd_, -1)); }

private:
    FileOperations& operations_;
    int fd_;
};

class SystemFileOperations final : public FileOperations {
public:
    int createExclusive(const std::filesystem::path& path, mode_t mode) override {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override { return ::write(fd, data, size); }
    int fsync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return ::rename(from.c_str(), to.c_str());
    }
    int unlink(const std::filesystem::path& path) override { return ::unlink(path.c_str()); }
    int openDirectory(const std::filesystem::path& path) override {
        return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
};

std::filesystem::path directoryOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string leftoverPrefix(const std::filesystem::path& path) {
    return path.filename().string() + ".tmp";
}

// A name no other writer picks: O_EXCL refuses it anyway if it exists, so it need not be secret, only fresh.
std::filesystem::path freshTemporaryName(const std::filesystem::path& path) {
    std::uint8_t random[8];
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t count = ::getrandom(random + filled, sizeof random - filled, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot name a temporary file", path, errno);
        }
        filled += static_cast<std::size_t>(count);
    }
    return directoryOf(path) / (leftoverPrefix(path) + "-" + toHex(ByteView(random, sizeof random)));
}

void writeAll(FileOperations& operations, int fd, ByteView bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = operations.write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot write file", path, errno);
        }
        if (count == 0) throwFileError("Cannot write file", path, EIO);  // no progress: never loop on it
        written += static_cast<std::size_t>(count);
    }
}

// Best effort, for entries whose loss a later write would notice and redo.
void flushDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

[[noreturn]] void throwTooLarge(const std::filesystem::path& path, std::size_t maxBytes) {
    throwRefusal("File is larger than " + std::to_string(maxBytes) + " bytes", path);
}

// Reads to the end of `fd`; one byte more than `maxBytes` is enough to tell that the file is too large.
Bytes readToEnd(int fd, const std::filesystem::path& path, std::size_t maxBytes, std::size_t expectedSize) {
    Bytes bytes;
    bytes.reserve(std::min(expectedSize, maxBytes));
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t room = maxBytes - bytes.size();
        const ssize_t count = ::read(fd, buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot read file", path, errno);
        }
        if (count == 0) return bytes;
        if (static_cast<std::size_t>(count) > room) throwTooLarge(path, maxBytes);
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

}  // namespace

void createMissingDirectories(const std::filesystem::path& directory) {
    std::filesystem::path partial;
    for (const auto& component : directory) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            flushDirectory(directoryOf(partial));  // a new directory is only durable once its parent's entry is
        } else if (errno != EEXIST) {
            throwFileError("Cannot create directory", partial, errno);
        }
    }
}

namespace {

struct stat directoryStatus(const std::filesystem::path& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) throwFileError("Cannot create directory", directory, errno);
    if (!S_ISDIR(status.st_mode)) throwFileError("Cannot create directory", directory, ENOTDIR);
    return status;
}

}  // namespace

FileOperations& systemFileOperations() {
    static SystemFileOperations operations;
    return operations;
}

Bytes readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwFileError("Cannot open file", path, errno);
    const Descriptor descriptor(systemFileOperations(), fd);
    return readToEnd(fd, path, std::numeric_limits<std::size_t>::max(), 0);
}

Bytes readNamedFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking only so that opening a FIFO without a writer returns at once; the type check then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) throwRefusal("Refusing a symbolic link", path);
        throwFileError("Cannot open file", path, errno);
    }
    const Descriptor descriptor(systemFileOperations(), fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throwFileError("Cannot read file", path, errno);
    if (!S_ISREG(status.st_mode)) throwRefusal("Not a regular file", path);
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > maxBytes) throwTooLarge(path, maxBytes);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throwFileError("Cannot read file", path, errno);
    return readToEnd(fd, path, maxBytes, static_cast<std::size_t>(size));
}

void replaceFileDurably(const std::filesystem::path& path, ByteView bytes, FileOperations& operations) {
    const std::filesystem::path temporary = freshTemporaryName(path);
    const int fd = operations.createExclusive(temporary, 0600);
    if (fd < 0) throwFileError("Cannot create file", temporary, errno);
    try {
        Descriptor descriptor(operations, fd);
        writeAll(operations, fd, bytes, temporary);
        if (operations.fsync(fd) != 0) throwFileError("Cannot flush file", temporary, errno);
        if (descriptor.closeNow() != 0) throwFileError("Cannot close file", temporary, errno);
        if (operations.rename(temporary, path) != 0) throwFileError("Cannot rename file", temporary, errno);
    } catch (...) {
        operations.unlink(temporary);
        throw;
    }
    // The rename is only durable once the directory entry is on storage. Should that flush fail, the new file has
    // taken the name all the same and a later flush (the next write, the system's own) carries it.
    const int directory = operations.openDirectory(directoryOf(path));
    if (directory >= 0) {
        Descriptor descriptor(operations, directory);
        operations.fsync(directory);
    }
}

void writeNewFile(const std::filesystem::path& path, ByteView bytes, FileOperations& operations) {
    const int fd = operations.createExclusive(path, 0600);
    if (fd < 0) throwFileError("Cannot create file", path, errno);
    int error = 0;
    for (std::size_t written = 0; written < bytes.size() && error == 0;) {
        const ssize_t n = operations.write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno != EINTR) error = errno;
        if (n == 0) error = EIO;  // no progress: never loop on it
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (error == 0 && operations.fsync(fd) != 0) error = errno;
    if (operations.close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // The name was ours alone (O_EXCL), so removing it cannot take someone else's file.
        operations.unlink(path);
        throwFileError("Cannot write file", path, error);
    }
}

void removeLeftoverTemporaries(const std::filesystem::path& path) {
    const std::string prefix = leftoverPrefix(path);
    // Best effort: a leftover that cannot be listed or removed is never read anyway.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directoryOf(path), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) ::unlink(entry->path().c_str());
    }
}

void createPrivateDirectory(const std::filesystem::path& directory) {
    createMissingDirectories(directory);
    const struct stat status = directoryStatus(directory);
    if ((status.st_mode & 0077) != 0 && status.st_uid == ::geteuid() && ::chmod(directory.c_str(), 0700) != 0) {
        throwFileError("Cannot make directory private", directory, errno);
    }
}

void prepareNamedDirectory(const std::filesystem::path& directory) {
    createMissingDirectories(directory);
    const struct stat status = directoryStatus(directory);
    if (status.st_uid != ::geteuid()) throwRefusal("Refusing another user's directory", directory);
    // Whoever can write it can plant names in it or swap ours for theirs.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throwRefusal("Refusing a directory that other users can write", directory);
    }
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds patience) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throwFileError("Cannot open lock file", lockFile, errno);
    FileLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Short pauses: a waiter that sleeps long loses the free lock to every other one polling, and many writers
    // at once would starve it past its patience.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) throwFileError("Cannot lock file", lockFile, errno);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(4));
    }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace zelvio
