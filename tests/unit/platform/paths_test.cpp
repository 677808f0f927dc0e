#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace zelvio {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnvironment;

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

struct stat lstatOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

mode_t permissionsOf(const fs::path& path) {
    return lstatOf(path).st_mode & 07777;
}

void writeFile(const fs::path& path) {
    std::ofstream(path) << "picture";
}

class PrivateCaptureDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with no runtime or cache directory and a home inside the sandbox.
        environment_.set("XDG_RUNTIME_DIR", std::nullopt);
        environment_.set("XDG_CACHE_HOME", std::nullopt);
        environment_.set("HOME", (root() / "home").string());
    }

    const fs::path& root() const { return temp_.path(); }

    // Points XDG_RUNTIME_DIR at a fresh runtime directory and returns where the captures go.
    fs::path useRuntimeDirectory() {
        const fs::path runtime = root() / "run";
        fs::create_directories(runtime);
        environment_.set("XDG_RUNTIME_DIR", runtime.string());
        return runtime / "app.vesk.zelvio" / "captures";
    }

    zelvio::testing::TempDir temp_;
    ScopedEnvironment environment_;
};

TEST_F(PrivateCaptureDirectoryTest, ChoosesRuntimeDirectoryElseCacheAndCreatesBothLevelsOwnerOnly) {
    struct Case {
        std::string name;
        std::optional<std::string> runtime;  // "<root>" stands for the sandbox
        std::optional<std::string> cache;
        std::string expectedBase;
    };
    const std::vector<Case> cases = {
        {"runtime directory", "<root>/run", "<root>/cache", "<root>/run"},
        {"cache when no runtime directory", std::nullopt, "<root>/cache", "<root>/cache"},
        {"home cache when neither is set", std::nullopt, std::nullopt, "<root>/home/.cache"},
        {"relative runtime directory is ignored", "run", "<root>/cache", "<root>/cache"},
        {"missing runtime directory is ignored", "<root>/gone", "<root>/cache", "<root>/cache"},
        {"runtime path that is a file is ignored", "<root>/file", "<root>/cache", "<root>/cache"},
        {"relative cache directory is ignored", std::nullopt, "cache", "<root>/home/.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zelvio::testing::TempDir sandbox;
        const auto expand = [&](const std::string& text) {
            return text.rfind("<root>", 0) == 0 ? sandbox.path().string() + text.substr(6) : text;
        };
        fs::create_directories(sandbox.path() / "run");
        writeFile(sandbox.path() / "file");
        environment_.set("HOME", (sandbox.path() / "home").string());
        environment_.set("XDG_RUNTIME_DIR", c.runtime ? std::optional(expand(*c.runtime)) : std::nullopt);
        environment_.set("XDG_CACHE_HOME", c.cache ? std::optional(expand(*c.cache)) : std::nullopt);

        const fs::path captures = privateCaptureDirectory();

        const fs::path expectedBase = expand(c.expectedBase);
        EXPECT_EQ(captures, expectedBase / "app.vesk.zelvio" / "captures");
        ASSERT_TRUE(fs::is_directory(captures));
        EXPECT_EQ(permissionsOf(captures), 0700);
        EXPECT_EQ(permissionsOf(captures.parent_path()), 0700);
        EXPECT_FALSE(fs::exists(sandbox.path() / "gone"));
    }
}

TEST_F(PrivateCaptureDirectoryTest, CreatesMissingCacheParentsOwnerOnly) {
    const fs::path cache = root() / "deep" / "cache";
    environment_.set("XDG_CACHE_HOME", cache.string());

    EXPECT_EQ(privateCaptureDirectory(), cache / "app.vesk.zelvio" / "captures");
    EXPECT_EQ(permissionsOf(cache), 0700);
    EXPECT_EQ(permissionsOf(root() / "deep"), 0700);
}

TEST_F(PrivateCaptureDirectoryTest, SecondCallKeepsTheDirectoryAndItsFiles) {
    const fs::path expected = useRuntimeDirectory();
    const fs::path first = privateCaptureDirectory();
    writeFile(first / "capture-1.jpg");

    EXPECT_EQ(privateCaptureDirectory(), expected);
    EXPECT_TRUE(fs::exists(expected / "capture-1.jpg"));
}

TEST_F(PrivateCaptureDirectoryTest, TightensExistingDirectoriesThatOthersCouldEnter) {
    struct Case {
        std::string name;
        mode_t appMode;
        mode_t capturesMode;
    };
    const std::vector<Case> cases = {
        {"group-readable captures", 0700, 0750},
        {"world-writable captures", 0700, 0777},
        {"captures without owner write", 0700, 0500},
        {"world-readable parent", 0755, 0700},
        {"both too open", 0775, 0755},
    };
    const fs::path captures = useRuntimeDirectory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(captures);
        writeFile(captures / "kept.jpg");
        ASSERT_EQ(::chmod(captures.parent_path().c_str(), c.appMode), 0);
        ASSERT_EQ(::chmod(captures.c_str(), c.capturesMode), 0);

        EXPECT_EQ(privateCaptureDirectory(), captures);
        EXPECT_EQ(permissionsOf(captures.parent_path()), 0700);
        EXPECT_EQ(permissionsOf(captures), 0700);
        EXPECT_TRUE(fs::exists(captures / "kept.jpg"));
        fs::remove_all(captures.parent_path());
    }
}

TEST_F(PrivateCaptureDirectoryTest, FreshDirectoriesAreOwnerOnlyWhateverTheUmask) {
    const fs::path captures = useRuntimeDirectory();
    for (const mode_t mask : {mode_t{0}, mode_t{0022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        {
            const ScopedUmask umask(mask);
            EXPECT_EQ(privateCaptureDirectory(), captures);
        }
        EXPECT_EQ(permissionsOf(captures.parent_path()), 0700);
        EXPECT_EQ(permissionsOf(captures), 0700);
        fs::remove_all(captures.parent_path());
    }
}

TEST_F(PrivateCaptureDirectoryTest, RefusesWhatIsNotItsOwnRealDirectory) {
    const fs::path captures = useRuntimeDirectory();
    const fs::path elsewhere = root() / "elsewhere";
    struct Case {
        std::string name;
        fs::path planted;  // captures or its parent, replaced by something else
        bool symlink;      // a link to `elsewhere`, else a regular file
    };
    const std::vector<Case> cases = {
        {"captures is a symbolic link", captures, true},
        {"parent is a symbolic link", captures.parent_path(), true},
        {"captures is a file", captures, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(elsewhere);
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
        fs::create_directories(c.planted.parent_path());
        if (c.symlink) {
            fs::create_directory_symlink(elsewhere, c.planted);
        } else {
            writeFile(c.planted);
        }

        EXPECT_THROW(privateCaptureDirectory(), FileSystemError);
        // Nothing was created or loosened through the link.
        EXPECT_EQ(permissionsOf(elsewhere), 0755);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove_all(captures.parent_path());
        fs::remove_all(elsewhere);
    }
}

TEST_F(PrivateCaptureDirectoryTest, RefusesAnotherUsersDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a directory to another user needs root";
    const fs::path captures = useRuntimeDirectory();
    fs::create_directories(captures);
    ASSERT_EQ(::chmod(captures.c_str(), 0755), 0);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(captures.c_str(), kNobody, kNobody), 0);

    EXPECT_THROW(privateCaptureDirectory(), FileSystemError);
    EXPECT_EQ(lstatOf(captures).st_uid, kNobody);
    EXPECT_EQ(permissionsOf(captures), 0755);
}

}  // namespace
}  // namespace zelvio
