#pragma once
// FileOperations doubles for the vault's write path. Each forwards to another FileOperations (the real calls by
// default) and changes only what its test is about.

#include <cerrno>
#include <set>

#include "platform/files.h"

namespace zelvio::testing {

class ForwardingFileOperations : public FileOperations {
public:
    explicit ForwardingFileOperations(FileOperations& inner = systemFileOperations()) : inner_(inner) {}

    int createExclusive(const std::filesystem::path& path, mode_t mode) override {
        return inner_.createExclusive(path, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override { return inner_.write(fd, data, size); }
    int fsync(int fd) override { return inner_.fsync(fd); }
    int close(int fd) override {
        directories_.erase(fd);
        return inner_.close(fd);
    }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return inner_.rename(from, to);
    }
    int unlink(const std::filesystem::path& path) override { return inner_.unlink(path); }
    int openDirectory(const std::filesystem::path& path) override {
        const int fd = inner_.openDirectory(path);
        if (fd >= 0) directories_.insert(fd);
        return fd;
    }

protected:
    bool isDirectory(int fd) const { return directories_.contains(fd); }
    FileOperations& inner() { return inner_; }
    static int fail(int error) {
        errno = error;
        return -1;
    }

private:
    FileOperations& inner_;
    std::set<int> directories_;
};

}  // namespace zelvio::testing
