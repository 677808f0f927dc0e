// What a vault write does to the files around it: never through a planted link, owner-only permissions, no
// temporary left behind, edits from the file as it is now, a lock that makes a second writer wait, and a failed
// directory flush that does not undo a save.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "base/errors.h"
#include "file_operations_doubles.h"
#include "vault_fixture.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using testing::ForwardingFileOperations;
using testing::messageOf;
using testing::sampleContents;
using VaultFileSafety = testing::VaultTest;

// Exercises vault writes against real files in the fixture's temporary directory, then judges them
// by directory listings, modes, raw bytes and what loads afterwards. Where a save must fail or
// wait, a second EncryptedVault opens the same file with a FileOperations double or its own lock
// patience. It shares the fixture's key store, so `vault` can read back what the other object
// wrote. The doubles disturb chosen calls and forward the others, so the rest of the save still
// runs for real. Errors are compared as text through messageOf.
const std::string kBusy = "Bad state: The vault is busy: another Zelvio process is changing it. Try again.";

// Callers compare the whole set, so an unexpected extra file fails a test just as a missing one
// does; the set also hides the unspecified order of directory iteration.
std::set<std::string> namesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
    return names;
}

// lstat judges a link itself, not what it points to. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits, so a regular file's 0100600 gives 0600. If lstat
// fails, the zeroed struct yields 0 after the failure is recorded.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Plants a link to `target` at the very name the save picked, just before the save creates it.
class LinkAtCreation final : public ForwardingFileOperations {
public:
    explicit LinkAtCreation(std::filesystem::path target) : target_(std::move(target)) {}
    int createExclusive(const std::filesystem::path& path, mode_t mode) override {
        // The link must be in place before the real call, so that the exclusive create meets a
        // name that is already taken.
        std::filesystem::create_symlink(target_, path);
        return inner().createExclusive(path, mode);
    }

private:
    std::filesystem::path target_;
};

TEST_F(VaultFileSafety, PlantedLinksAreNeverWrittenThrough) {
    const VaultContents before = sampleContents(2, 1);
    const VaultContents after = sampleContents(1, 2);
    const std::filesystem::path data = vault.file().parent_path();
    const std::filesystem::path target = dir.path() / "outside.txt";  // beside the data directory, not in it
    const Bytes targetBytes = {'m', 'i', 'n', 'e'};
    // Wraps the fixture's own store, so the writers below and `vault` work with the same key.
    const auto keys = std::make_shared<OsVaultKeyStore>(store);
    LinkAtCreation linkAtCreation(target);

    const struct {
        const char* name;
        const char* link;   // beside the vault; empty: at the name the save picks, as it picks it
        const char* error;  // how each write fails; empty: it succeeds
    } cases[] = {
        // Leftover names go under the lock before a write, links included, and unlink never follows a link.
        {"old fixed temporary name", "vault.zlv.tmp", ""},
        {"fresh temporary name", "vault.zlv.tmp-0123456789abcdef", ""},
        // O_EXCL refuses any name that exists, a link included.
        {"the name being created", "", "FileSystemException: Cannot create file, path = '"},
        // O_NOFOLLOW refuses a linked lock file: no lock, so no write.
        {"lock file", "vault.zlv.lock", "FileSystemException: Cannot open lock file, path = '"},
    };
    for (const auto& c : cases) {
        const std::string link = c.link;
        const std::string error = c.error;
        // An existing target would show an overwrite through the link; a missing one would show a
        // file created through it.
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (targetExists ? ", existing target" : ", dangling link"));
            std::filesystem::remove(target);
            if (targetExists) replaceFileDurably(target, targetBytes);
            // Resets the vault for this round, since the writes of an earlier round may have left
            // `after` in it. It also clears a link that the creation case left beside the vault.
            vault.saveContents(before);
            // The refusal branch compares raw bytes, so a rewrite is noticed even if it still
            // loads as `before`.
            const Bytes vaultBytes = readWholeFile(vault.file());
            // Only the case with an empty link name needs the double; the others plant their link
            // by hand and save with the system's own calls.
            const EncryptedVault writer(vault.file(), keys,
                                        {.operations = link.empty() ? &linkAtCreation : &systemFileOperations()});
            // Both ways of writing whole contents must hold; commit ignores what is stored and
            // returns `after`, so the two share one expected result.
            const std::function<void()> writes[] = {
                [&] { writer.saveContents(after); },
                [&] { writer.commit([&](VaultContents) { return after; }); },
            };
            for (const auto& write : writes) {
                if (!link.empty()) {
                    // Planted anew for each write, because a successful one removes the link. The
                    // name must be freed first: for the lock case the save above left a real lock
                    // file there, and create_symlink fails on an existing name. Removing a link
                    // leaves its target alone.
                    std::filesystem::remove(data / link);
                    std::filesystem::create_symlink(target, data / link);
                }
                const std::string message = messageOf(write);
                if (error.empty()) {
                    EXPECT_EQ(message, "no error");
                    EXPECT_EQ(vault.loadContents(), after);
                    EXPECT_EQ(namesIn(data), (std::set<std::string>{"vault.zlv", "vault.zlv.lock"}));
                } else {
                    EXPECT_TRUE(message.starts_with(error)) << message;
                    EXPECT_EQ(readWholeFile(vault.file()), vaultBytes);
                }
            }
            if (targetExists) {
                EXPECT_EQ(readWholeFile(target), targetBytes);
            } else {
                // symlink_status does not follow links, so even a dangling link at the target's
                // name would count as something created there.
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
            }
            // Otherwise the plain save that opens the next round would be refused at the linked
            // lock file.
            if (link == "vault.zlv.lock") std::filesystem::remove(data / link);
        }
    }
}

TEST_F(VaultFileSafety, DataDirectoryAndFilesAreOwnerOnly) {
    const struct {
        const char* name;
        std::filesystem::path directory;
        std::optional<mode_t> existingMode;  // nothing: missing, parents too
    } cases[] = {
        {"missing, with missing parents", dir.path() / "home" / "share" / "zelvio", std::nullopt},
        {"existing and open to everyone", dir.path() / "wide", 0755},
        {"existing and private", dir.path() / "private", 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existingMode) {
            ASSERT_EQ(::mkdir(c.directory.c_str(), 0700), 0);
            // mkdir's mode is cut by the umask, so chmod sets the exact starting mode.
            ASSERT_EQ(::chmod(c.directory.c_str(), *c.existingMode), 0);
        }
        const EncryptedVault opened = EncryptedVault::inDirectory(c.directory, store);
        // Checked before any save, so opening the vault must itself have created or tightened the
        // directory.
        EXPECT_EQ(modeOf(c.directory), 0700u);
        if (!c.existingMode) {
            EXPECT_EQ(modeOf(dir.path() / "home"), 0700u);
            EXPECT_EQ(modeOf(dir.path() / "home" / "share"), 0700u);
        }
        // A vault file an older build left readable by everyone comes back owner-only.
        replaceFileDurably(opened.file(), Bytes(40, 1));
        ASSERT_EQ(::chmod(opened.file().c_str(), 0644), 0);
        opened.saveContents(sampleContents());
        EXPECT_EQ(modeOf(opened.file()), 0600u);
        EXPECT_EQ(modeOf(opened.lockFile()), 0600u);
        EXPECT_EQ(opened.loadContents(), sampleContents());
    }
}

// A directory the user named keeps its permissions through every save; only the files in it are owner-only.
TEST_F(VaultFileSafety, ANamedDataDirectoryIsNeverTightened) {
    const std::filesystem::path named = dir.path() / "named";
    ASSERT_EQ(::mkdir(named.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(named.c_str(), 0755), 0);
    const EncryptedVault opened = EncryptedVault::inNamedDirectory(named, store);
    opened.saveContents(sampleContents());
    // An unchanged edit still takes the commit path, so both kinds of write are tried before the
    // mode is checked.
    opened.commit([](VaultContents stored) { return stored; });
    EXPECT_EQ(modeOf(named), 0755u);
    EXPECT_EQ(modeOf(opened.file()), 0600u);
    EXPECT_EQ(opened.loadContents(), sampleContents());

    // Opened while it was private, then opened up: the next save refuses it rather than writing there.
    ASSERT_EQ(::chmod(named.c_str(), 0777), 0);
    // Empty contents differ from the stored sample, so a save that went through despite the error
    // would show in the load below.
    EXPECT_EQ(messageOf([&] { opened.saveContents({}); }),
              "FileSystemException: Refusing a directory that other users can write, path = '" + named.string() + "'");
    // The refusal must not repair the directory either: the mode stays as the user set it.
    EXPECT_EQ(modeOf(named), 0777u);
    EXPECT_EQ(opened.loadContents(), sampleContents());
}

TEST_F(VaultFileSafety, WritesLeaveNoTemporaryFile) {
    // What killed writers leave: a leftover of each naming, one of them cut short.
    for (const char* leftover : {"vault.zlv.tmp", "vault.zlv.tmp-89abcdef01234567", "vault.zlv.tmp-0000000000000000"}) {
        replaceFileDurably(vault.file().parent_path() / leftover, Bytes(64, 0xAA));
    }
    // Runs the three kinds of write in turn, counted as accounts and logins: saveContents stores 3
    // and 0, the commit changes only the logins to give 3 and 2, and save replaces only the
    // accounts to give 1 and 2, which is the final expectation.
    vault.saveContents(sampleContents(3, 0));
    vault.commit([](VaultContents stored) {
        stored.logins = sampleContents(0, 2).logins;
        return stored;
    });
    vault.save(sampleContents(1, 0).accounts);
    EXPECT_EQ(namesIn(vault.file().parent_path()), (std::set<std::string>{"vault.zlv", "vault.zlv.lock"}));
    EXPECT_EQ(vault.loadContents(), sampleContents(1, 2));
}

// Fails one call of the save with `error`.
class FailingCall final : public ForwardingFileOperations {
public:
    enum class Call { write, fileSync, fileClose, rename };
    FailingCall(Call call, int error) : call_(call), error_(error) {}
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return call_ == Call::write ? fail(error_) : ForwardingFileOperations::write(fd, data, size);
    }
    int fsync(int fd) override {
        // Directory flushes pass through, because a failed one does not fail a save and would blur
        // which call is being tested.
        return call_ == Call::fileSync && !isDirectory(fd) ? fail(error_) : ForwardingFileOperations::fsync(fd);
    }
    int close(int fd) override {
        if (call_ != Call::fileClose || isDirectory(fd)) return ForwardingFileOperations::close(fd);
        // Really closes the descriptor before reporting the error, so the simulated failure leaks
        // nothing.
        ForwardingFileOperations::close(fd);
        return fail(error_);
    }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return call_ == Call::rename ? fail(error_) : ForwardingFileOperations::rename(from, to);
    }

private:
    Call call_;
    int error_;
};

TEST_F(VaultFileSafety, FailedWriteKeepsTheOldVaultAndNoTemporary) {
    using Call = FailingCall::Call;
    const struct {
        const char* name;
        Call call;
        int error;
        const char* message;
    } cases[] = {
        {"disk full", Call::write, ENOSPC, "FileSystemException: Cannot write file, path = '"},
        {"flush fails", Call::fileSync, EIO, "FileSystemException: Cannot flush file, path = '"},
        {"close reports a late write error", Call::fileClose, EIO, "FileSystemException: Cannot close file, path = '"},
        {"rename refused", Call::rename, EACCES, "FileSystemException: Cannot rename file, path = '"},
    };
    const VaultContents before = sampleContents(2, 2);
    vault.saveContents(before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer holds only a pointer to this double, so it is declared first and outlives the
        // writer.
        FailingCall operations(c.call, c.error);
        const EncryptedVault writer(vault.file(), std::make_shared<OsVaultKeyStore>(store),
                                    {.operations = &operations});
        const std::string message = messageOf([&] { writer.saveContents(sampleContents(5, 0)); });
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // The closing parenthesis ends the number, so an expected 5 cannot match the start of a
        // longer one such as 52.
        EXPECT_NE(message.find("errno = " + std::to_string(c.error) + ")"), std::string::npos) << message;
        EXPECT_EQ(vault.loadContents(), before);
        EXPECT_EQ(namesIn(vault.file().parent_path()), (std::set<std::string>{"vault.zlv", "vault.zlv.lock"}));
    }
}

TEST_F(VaultFileSafety, CommitEditsTheFileAsItIsNow) {
    // A separate object on the same file and key store stands in for another process.
    const EncryptedVault other = EncryptedVault::inDirectory(vault.file().parent_path(), store);
    const VaultContents start = sampleContents(2, 1);
    vault.saveContents(start);

    // Algorithm, digits and period differ from the samples (sha256, 8, 60 against sha1, 6, 30), so
    // a field lost on the way to the file would show.
    const AuthAccount added = {"added", "Other Issuer", "other", "GEZDGNBVGY3TQOJQ", TotpAlgorithm::sha256, 8, 60};
    other.commit([&](VaultContents stored) {
        EXPECT_EQ(stored, start);
        stored.accounts.push_back(added);
        return stored;
    });
    const LoginItem login = {"added-login", "Other Site", "someone", "secret", "https://example.org", "note"};
    vault.commit([&](VaultContents stored) {
        // Two accounts from the start plus the one added through `other`. Had `vault` edited the
        // contents it saved earlier, it would see 2 here and its write would drop the addition.
        EXPECT_EQ(stored.accounts.size(), 3u);  // the other object's change, read from the file
        stored.logins.push_back(login);
        return stored;
    });

    VaultContents expected = start;
    expected.accounts.push_back(added);
    expected.logins.push_back(login);
    EXPECT_EQ(vault.loadContents(), expected);
    EXPECT_EQ(other.loadContents(), expected);
}

TEST_F(VaultFileSafety, ALockHeldElsewhereMakesWritesWaitThenGiveUp) {
    const VaultContents stored = sampleContents(2, 2);
    vault.saveContents(stored);
    const Bytes bytes = readWholeFile(vault.file());
    const EncryptedVault patient(vault.file(), std::make_shared<OsVaultKeyStore>(store), {.lockPatience = 200ms});

    // Nobody else holds the lock, so no patience is needed. The holder lives in this same process,
    // so the test relies on two acquisitions within one process excluding each other.
    std::optional<FileLock> holder = FileLock::acquire(vault.lockFile(), 0ms);
    ASSERT_TRUE(holder);
    // Shows that commit does not run the edit until it has the lock.
    bool edited = false;
    const std::function<void()> writes[] = {
        [&] {
            patient.commit([&](VaultContents contents) {
                edited = true;
                return contents;
            });
        },
        [&] { patient.saveContents(sampleContents(1, 0)); },
        [&] { patient.save(sampleContents(1, 0).accounts); },
    };
    for (const auto& write : writes) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(messageOf(write), kBusy);
        // Only a lower bound is checked; an upper one could fail on a slow machine.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);  // it waited out its patience first
    }
    EXPECT_FALSE(edited);
    EXPECT_EQ(readWholeFile(vault.file()), bytes);

    // A holder that lets go while the writer waits: the write goes through.
    std::thread release([&holder] {
        std::this_thread::sleep_for(50ms);
        holder.reset();
    });
    // Far longer than the 50 ms hold, so a slow machine does not turn the wait into a busy error.
    const EncryptedVault waiting(vault.file(), std::make_shared<OsVaultKeyStore>(store), {.lockPatience = 10s});
    EXPECT_EQ(messageOf([&] { waiting.saveContents(sampleContents(1, 0)); }), "no error");
    // messageOf turns a ZelvioError into text, so this join is reached even when the save fails
    // that way; destroying a joinable thread would end the process.
    release.join();
    EXPECT_EQ(vault.loadContents(), sampleContents(1, 0));
}

// The directory flush after the rename fails: at opening the directory, or at flushing it.
class FailingDirectorySync final : public ForwardingFileOperations {
public:
    explicit FailingDirectorySync(bool atOpen) : atOpen_(atOpen) {}
    int openDirectory(const std::filesystem::path& path) override {
        return atOpen_ ? fail(EACCES) : ForwardingFileOperations::openDirectory(path);
    }
    // Fails whatever `atOpen_` says; with `atOpen_` set the open has already failed, so there is
    // no directory descriptor to flush.
    int fsync(int fd) override { return isDirectory(fd) ? fail(EIO) : ForwardingFileOperations::fsync(fd); }

private:
    bool atOpen_;
};

TEST_F(VaultFileSafety, FailedDirectoryFlushAfterTheRenameStillSaves) {
    vault.saveContents(sampleContents(2, 2));
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "directory cannot be opened" : "directory flush fails");
        FailingDirectorySync operations(atOpen);
        const EncryptedVault writer(vault.file(), std::make_shared<OsVaultKeyStore>(store),
                                    {.operations = &operations});
        // 1 or 3 accounts and no logins: each round differs from the starting 2 and 2 and from the
        // other round, so old contents cannot pass as the new save.
        const VaultContents next = sampleContents(atOpen ? 1 : 3, 0);
        EXPECT_EQ(messageOf([&] { writer.saveContents(next); }), "no error");
        EXPECT_EQ(vault.loadContents(), next);
        EXPECT_EQ(namesIn(vault.file().parent_path()), (std::set<std::string>{"vault.zlv", "vault.zlv.lock"}));
    }
}

}  // namespace
}  // namespace zelvio
