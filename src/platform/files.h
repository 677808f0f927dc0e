#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "base/bytes.h"

namespace zelvio {

// The whole file; FileSystemError when it cannot be read. For the app's own files; a path from outside goes through
// readNamedFile.
Bytes readWholeFile(const std::filesystem::path& path);

// The whole of a file whose path came from outside (the command line, a file dialog): never through a symbolic
// link, only a regular file (a FIFO would block, a device never ends) and at most `maxBytes`, checked before reading
// and again while reading. Raises FileSystemError: "Refusing a symbolic link", "Not a regular file" or "File is
// larger than N bytes", each followed by ", path = '...'", or the system's error when the file cannot be opened.
Bytes readNamedFile(const std::filesystem::path& path, std::size_t maxBytes);

// The system calls of a durable replacement, behind a seam so that a test can record one save and replay it as a
// power cut at every step. Each returns what the system call returns (-1 with errno set on failure).
class FileOperations {
public:
    virtual ~FileOperations() = default;
    // open(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW): never follows or reuses a name someone else planted.
    virtual int createExclusive(const std::filesystem::path& path, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual int unlink(const std::filesystem::path& path) = 0;
    virtual int openDirectory(const std::filesystem::path& path) = 0;
};

// The real calls.
FileOperations& systemFileOperations();

// Replaces `path` so that a crash or power cut at any moment leaves the old or the new file: writes a temporary
// file with a fresh name beside it (readable by its owner only), flushes it to storage, renames it over `path`
// and flushes the directory. Raises FileSystemError, and leaves no temporary file, when the new file could not take
// the name. Once the rename has happened the replacement has happened: a failed directory flush after it is not
// reported, since the new file is what every reader now sees.
void replaceFileDurably(const std::filesystem::path& path, ByteView bytes,
                        FileOperations& operations = systemFileOperations());

// Creates `path` readable by its owner only, never over an existing file or through a symbolic link, writes `bytes`
// and flushes them to storage. Raises FileSystemError; a file that could not be written whole is removed again.
void writeNewFile(const std::filesystem::path& path, ByteView bytes,
                  FileOperations& operations = systemFileOperations());

// Removes what interrupted replacements of `path` left behind. Only safe while holding the lock of every writer.
void removeLeftoverTemporaries(const std::filesystem::path& path);

// Creates the missing components of `directory` owner-only (0700, as the XDG rules ask), each made durable;
// existing ones are left as they are. Raises FileSystemError.
void createMissingDirectories(const std::filesystem::path& directory);

// Creates `directory` and any missing parents readable by the owner only, and makes `directory` itself private if
// it already existed with wider permissions. Only for the app's own directories.
void createPrivateDirectory(const std::filesystem::path& directory);

// A directory the user named for files of ours: created with any missing parents (owner-only) when missing, otherwise
// used as it is and never changed. Raises FileSystemError for a non-directory, "Refusing another user's directory"
// or "Refusing a directory that other users can write", each followed by ", path = '...'".
void prepareNamedDirectory(const std::filesystem::path& directory);

// An exclusive advisory lock (flock) on a lock file, shared by every process that writes what it guards.
class FileLock {
public:
    // Nothing when another holder kept the lock for all of `patience`. The lock file is created (0600) if missing
    // and never followed when it is a symbolic link.
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds patience);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace zelvio
