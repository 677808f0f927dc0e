// Files and directories a user names: read only when they are regular files within a size limit and not links,
// and directories used as they are, never tightened, refused when others could plant files in them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "base/errors.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace zelvio {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The description of what `action` raised, or nothing.
std::optional<std::string> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileSystemError& error) {
        return error.description();
    }
    return std::nullopt;
}

std::string quoted(const fs::path& path) {
    return ", path = '" + path.string() + "'";
}

TEST(ReadNamedFile, ReadsRegularFilesUpToTheLimit) {
    const testing::TempDir dir;
    writeText(dir.path() / "three", "abc");
    writeText(dir.path() / "empty", "");
    EXPECT_EQ(readNamedFile(dir.path() / "three", 3), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(readNamedFile(dir.path() / "empty", 0), Bytes{});
}

TEST(ReadNamedFile, RefusesWhatIsNoFileOfThatSize) {
    const testing::TempDir dir;
    const fs::path three = dir.path() / "three";
    writeText(three, "abc");
    // Two gigabytes that take no room on disk: refused from its size alone, before any byte is read.
    const fs::path sparse = dir.path() / "sparse.zlx";
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
        ::close(fd);
    }
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir.path() / "link";
    fs::create_symlink(three, link);
    const fs::path missing = dir.path() / "missing";

    const struct {
        fs::path path;
        std::size_t maxBytes;
        std::string description;  // a prefix for the system's own errors
    } cases[] = {
        {three, 2, "FileSystemException: File is larger than 2 bytes" + quoted(three)},
        {sparse, 1 << 20, "FileSystemException: File is larger than 1048576 bytes" + quoted(sparse)},
        // A size of 0 on file, but more to read: the limit also holds while reading.
        {"/proc/self/status", 16, "FileSystemException: File is larger than 16 bytes" + quoted("/proc/self/status")},
        // Opening a FIFO without a writer would wait for one forever.
        {fifo, 100, "FileSystemException: Not a regular file" + quoted(fifo)},
        {"/dev/zero", 100, "FileSystemException: Not a regular file" + quoted("/dev/zero")},
        {dir.path(), 100, "FileSystemException: Not a regular file" + quoted(dir.path())},
        {link, 100, "FileSystemException: Refusing a symbolic link" + quoted(link)},
        {missing, 100, "FileSystemException: Cannot open file" + quoted(missing) + " (OS Error: No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> failure = failureOf([&] { readNamedFile(c.path, c.maxBytes); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->substr(0, c.description.size()), c.description);
    }
}

// A directory of another user: one made and given away when the test runs as root, the root directory otherwise.
fs::path anotherUsersDirectory(const fs::path& scratch) {
    if (::geteuid() != 0) return "/";
    fs::path theirs = scratch / "theirs";
    fs::create_directory(theirs);
    EXPECT_EQ(::chmod(theirs.c_str(), 0755), 0);
    EXPECT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    return theirs;
}

TEST(PrepareNamedDirectory, CreatesWhatIsMissingAndNeverChangesWhatExists) {
    const testing::TempDir dir;
    const fs::path missing = dir.path() / "new" / "data";
    prepareNamedDirectory(missing);
    EXPECT_EQ(modeOf(dir.path() / "new"), 0700u);
    EXPECT_EQ(modeOf(missing), 0700u);

    for (const mode_t mode : {0755, 0750, 0700, 01755}) {
        const fs::path existing = dir.path() / ("mode" + std::to_string(mode));
        fs::create_directory(existing);
        ASSERT_EQ(::chmod(existing.c_str(), mode), 0);
        prepareNamedDirectory(existing);
        EXPECT_EQ(modeOf(existing), mode) << existing;
        // Reached through a link, the directory is used as the link's target and left as it is too.
        const fs::path link = dir.path() / ("link" + std::to_string(mode));
        fs::create_directory_symlink(existing, link);
        prepareNamedDirectory(link);
        EXPECT_EQ(modeOf(existing), mode) << link;
    }
}

TEST(PrepareNamedDirectory, RefusesDirectoriesOthersCanWrite) {
    const testing::TempDir dir;
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path team = dir.path() / "team";
    fs::create_directory(team);
    ASSERT_EQ(::chmod(team.c_str(), 0770), 0);
    const fs::path linkToShared = dir.path() / "link";
    fs::create_directory_symlink(shared, linkToShared);
    const fs::path theirs = anotherUsersDirectory(dir.path());
    const fs::path file = dir.path() / "file";
    writeText(file, "x");

    const struct {
        fs::path path;
        std::string description;
    } cases[] = {
        {shared, "FileSystemException: Refusing a directory that other users can write" + quoted(shared)},
        {team, "FileSystemException: Refusing a directory that other users can write" + quoted(team)},
        {linkToShared, "FileSystemException: Refusing a directory that other users can write" + quoted(linkToShared)},
        {theirs, "FileSystemException: Refusing another user's directory" + quoted(theirs)},
        {file, "FileSystemException: Cannot create directory" + quoted(file) + " (OS Error: Not a directory"},
        {file / "below", "FileSystemException: Cannot create directory" + quoted(file / "below")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> failure = failureOf([&] { prepareNamedDirectory(c.path); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->substr(0, c.description.size()), c.description);
    }
    EXPECT_EQ(modeOf(shared), 01777u);
    EXPECT_EQ(modeOf(team), 0770u);
    EXPECT_TRUE(fs::is_empty(shared));
}

}  // namespace
}  // namespace zelvio
