// Records the system calls of one vault save and replays a power cut after every one of them.
//
// Storage model: a file's bytes reach storage only at an fsync of that file, and bytes never synced come back
// empty. A directory entry (creation, rename, unlink) is certain to be on storage only after an fsync of the
// directory; until then it is lost, except that the system may write entries back early, in the order they were
// made, so a cut can find any leading run of the unsynced entries on storage. Every cut must load the old or the
// new vault, and a cut after the save returned (the user was told it is stored) only the new one.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "file_operations_doubles.h"
#include "vault_fixture.h"

namespace zelvio {
namespace {

using testing::ForwardingFileOperations;
using testing::sampleContents;

struct Operation {
    enum class Kind {
        create,
        write,
        syncFile,
        closeFile,
        rename,
        unlink,
        openDirectory,
        syncDirectory,
        closeDirectory
    };
    Kind kind;
    int file = -1;                // create, write, syncFile, closeFile: which created file, counted from 0
    std::string name{};           // create, unlink: the name; rename: the old name (all in the vault's directory)
    std::string newName{};        // rename
    Bytes bytes{};                // write
    bool vaultDirectory = false;  // openDirectory, syncDirectory, closeDirectory
};
using Kind = Operation::Kind;

std::string describe(const Operation& operation) {
    const std::string file = "file " + std::to_string(operation.file);
    switch (operation.kind) {
        case Kind::create:
            return "create " + operation.name + " (" + file + ")";
        case Kind::write:
            return "write " + std::to_string(operation.bytes.size()) + " bytes to " + file;
        case Kind::syncFile:
            return "fsync " + file;
        case Kind::closeFile:
            return "close " + file;
        case Kind::rename:
            return "rename " + operation.name + " to " + operation.newName;
        case Kind::unlink:
            return "unlink " + operation.name;
        case Kind::openDirectory:
            return operation.vaultDirectory ? "open directory" : "open another directory";
        case Kind::syncDirectory:
            return operation.vaultDirectory ? "fsync directory" : "fsync another directory";
        case Kind::closeDirectory:
            return "close directory";
    }
    return "?";
}

// Performs the real calls and records each one that succeeded (a failed call changed nothing on storage).
class RecordingFileOperations final : public FileOperations {
public:
    explicit RecordingFileOperations(std::filesystem::path directory) : directory_(std::move(directory)) {}
    const std::vector<Operation>& operations() const { return operations_; }

    int createExclusive(const std::filesystem::path& path, mode_t mode) override {
        const int fd = real_.createExclusive(path, mode);
        if (fd >= 0) {
            files_[fd] = created_++;
            operations_.push_back({.kind = Kind::create, .file = files_[fd], .name = nameOf(path)});
        }
        return fd;
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        const ssize_t written = real_.write(fd, data, size);
        if (written > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            operations_.push_back({.kind = Kind::write, .file = fileOf(fd), .bytes = Bytes(bytes, bytes + written)});
        }
        return written;
    }
    int fsync(int fd) override {
        const int result = real_.fsync(fd);
        if (result == 0) {
            if (const auto directory = directories_.find(fd); directory != directories_.end()) {
                operations_.push_back({.kind = Kind::syncDirectory, .vaultDirectory = directory->second});
            } else {
                operations_.push_back({.kind = Kind::syncFile, .file = fileOf(fd)});
            }
        }
        return result;
    }
    int close(int fd) override {
        if (const auto directory = directories_.find(fd); directory != directories_.end()) {
            operations_.push_back({.kind = Kind::closeDirectory, .vaultDirectory = directory->second});
            directories_.erase(directory);
        } else {
            operations_.push_back({.kind = Kind::closeFile, .file = fileOf(fd)});
            files_.erase(fd);
        }
        return real_.close(fd);  // the descriptor is gone whatever close reports
    }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        const int result = real_.rename(from, to);
        if (result == 0) operations_.push_back({.kind = Kind::rename, .name = nameOf(from), .newName = nameOf(to)});
        return result;
    }
    int unlink(const std::filesystem::path& path) override {
        const int result = real_.unlink(path);
        if (result == 0) operations_.push_back({.kind = Kind::unlink, .name = nameOf(path)});
        return result;
    }
    int openDirectory(const std::filesystem::path& path) override {
        const int fd = real_.openDirectory(path);
        if (fd >= 0) {
            directories_[fd] = path.lexically_normal() == directory_.lexically_normal();
            operations_.push_back({.kind = Kind::openDirectory, .vaultDirectory = directories_[fd]});
        }
        return fd;
    }

private:
    // The model holds the vault's directory only.
    std::string nameOf(const std::filesystem::path& path) const {
        EXPECT_EQ(path.parent_path().lexically_normal(), directory_.lexically_normal()) << path;
        return path.filename().string();
    }
    int fileOf(int fd) const {
        const auto file = files_.find(fd);
        if (file != files_.end()) return file->second;
        ADD_FAILURE() << "descriptor " << fd << " was not created through the recorder";
        return -1;
    }

    FileOperations& real_ = systemFileOperations();
    std::filesystem::path directory_;
    std::vector<Operation> operations_;
    std::map<int, int> files_;         // open descriptor -> created file
    std::map<int, bool> directories_;  // open descriptor -> is the vault's directory
    int created_ = 0;
};

// Name in the vault's directory -> bytes.
using Files = std::map<std::string, Bytes>;

// Every state a power cut after the first `count` operations can leave, starting from `before` (all on storage);
// element i has the first i unsynced directory changes on storage.
std::vector<Files> powerCutStates(const std::vector<Operation>& operations, std::size_t count, const Files& before) {
    struct Inode {
        Bytes written;
        Bytes synced;
    };
    std::vector<Inode> inodes;
    std::map<int, std::size_t> inodeOfFile;
    std::map<std::string, std::size_t> names;
    for (const auto& [name, bytes] : before) {
        names[name] = inodes.size();
        inodes.push_back({bytes, bytes});
    }
    std::map<std::string, std::size_t> syncedNames = names;
    std::vector<const Operation*> unsyncedChanges;

    const auto change = [&inodeOfFile](std::map<std::string, std::size_t>& entries, const Operation& operation) {
        if (operation.kind == Kind::create) {
            entries[operation.name] = inodeOfFile.at(operation.file);
        } else if (operation.kind == Kind::rename) {
            const auto entry = entries.find(operation.name);
            if (entry == entries.end()) return;
            const std::size_t inode = entry->second;
            entries.erase(entry);
            entries[operation.newName] = inode;
        } else if (operation.kind == Kind::unlink) {
            entries.erase(operation.name);
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Operation& operation = operations[i];
        switch (operation.kind) {
            case Kind::create:
                inodeOfFile[operation.file] = inodes.size();
                inodes.push_back({});
                [[fallthrough]];
            case Kind::rename:
            case Kind::unlink:
                change(names, operation);
                unsyncedChanges.push_back(&operation);
                break;
            case Kind::write: {
                Bytes& written = inodes[inodeOfFile.at(operation.file)].written;
                written.insert(written.end(), operation.bytes.begin(), operation.bytes.end());
                break;
            }
            case Kind::syncFile: {
                Inode& inode = inodes[inodeOfFile.at(operation.file)];
                inode.synced = inode.written;
                break;
            }
            case Kind::syncDirectory:
                if (operation.vaultDirectory) {
                    syncedNames = names;
                    unsyncedChanges.clear();
                }
                break;
            case Kind::closeFile:
            case Kind::openDirectory:
            case Kind::closeDirectory:
                break;
        }
    }

    std::vector<Files> states;
    std::map<std::string, std::size_t> onStorage = syncedNames;
    for (std::size_t reached = 0;; ++reached) {
        Files files;
        for (const auto& [name, inode] : onStorage) files[name] = inodes[inode].synced;
        states.push_back(std::move(files));
        if (reached == unsyncedChanges.size()) break;
        change(onStorage, *unsyncedChanges[reached]);
    }
    return states;
}

struct SaveRecord {
    std::vector<Operation> operations{};
    Files before{};  // the directory on storage when the save started
    std::string vaultName{};
    VaultContents oldContents{};
    VaultContents newContents{};
};

// Empty when `files` loads as it should, else what went wrong.
std::string badLoad(const Files& files, const SaveRecord& save, bool saveReturned,
                    const std::shared_ptr<VaultKeyStore>& keys) {
    const testing::TempDir directory;
    for (const auto& [name, bytes] : files) {
        std::ofstream(directory.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        const VaultContents loaded = EncryptedVault(directory.path() / save.vaultName, keys).loadContents();
        if (loaded == save.newContents) return {};
        if (loaded == save.oldContents)
            return saveReturned ? "the vault loads the old contents after the save returned" : "";
        return "the vault loads contents that are neither the old nor the new";
    } catch (const ZelvioError& error) {
        return "the vault does not load: " + error.description();
    }
}

// Empty when every power cut during the save leaves a vault that loads as it should; else the first bad cut.
std::string firstBadPowerCut(const SaveRecord& save, const std::shared_ptr<VaultKeyStore>& keys) {
    const std::size_t total = save.operations.size();
    for (std::size_t count = 0; count <= total; ++count) {
        const std::vector<Files> states = powerCutStates(save.operations, count, save.before);
        for (std::size_t reached = 0; reached < states.size(); ++reached) {
            const std::string bad = badLoad(states[reached], save, count == total, keys);
            if (bad.empty()) continue;
            std::string cut =
                "power cut after " + std::to_string(count) + " of " + std::to_string(total) + " operations [";
            for (std::size_t i = 0; i < count; ++i) cut += (i > 0 ? ", " : "") + describe(save.operations[i]);
            return cut + "] with " + std::to_string(reached) + " unsynced directory change(s) on storage: " + bad;
        }
    }
    return {};
}

// Claims the file is on storage without flushing it.
class SkippedFileSync final : public ForwardingFileOperations {
public:
    using ForwardingFileOperations::ForwardingFileOperations;
    int fsync(int fd) override { return isDirectory(fd) ? inner().fsync(fd) : 0; }
};

// Claims the directory is on storage without flushing it.
class SkippedDirectorySync final : public ForwardingFileOperations {
public:
    using ForwardingFileOperations::ForwardingFileOperations;
    int fsync(int fd) override { return isDirectory(fd) ? 0 : inner().fsync(fd); }
};

// Flushes the file only once it has taken the vault's name: keeps it open past its close and syncs it right after
// the rename. Caught only because directory entries may reach storage before the directory fsync; a model where
// they never do would pass this save.
class FileSyncAfterRename final : public ForwardingFileOperations {
public:
    using ForwardingFileOperations::ForwardingFileOperations;
    int fsync(int fd) override {
        if (isDirectory(fd)) return inner().fsync(fd);
        deferred_ = fd;
        return 0;
    }
    int close(int fd) override { return fd == deferred_ ? 0 : ForwardingFileOperations::close(fd); }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        const int result = inner().rename(from, to);
        if (deferred_ >= 0) {
            inner().fsync(deferred_);
            inner().close(std::exchange(deferred_, -1));
        }
        return result;
    }

private:
    int deferred_ = -1;
};

// Whether `text` holds the pieces of `pattern` between its '%' signs, in that order.
bool holds(const std::string& text, std::string_view pattern) {
    std::size_t at = 0;
    for (std::size_t start = 0; start <= pattern.size();) {
        const std::size_t end = std::min(pattern.find('%', start), pattern.size());
        const std::string_view piece = pattern.substr(start, end - start);
        const std::size_t found = text.find(piece, at);
        if (found == std::string::npos) return false;
        at = found + piece.size();
        start = end + 1;
    }
    return true;
}

using Wrap = std::function<std::unique_ptr<FileOperations>(FileOperations& recorder)>;

template <class Double>
Wrap wrapIn() {
    return [](FileOperations& recorder) { return std::make_unique<Double>(recorder); };
}

class VaultPowerCut : public testing::VaultTest {
protected:
    // Writes through `wrap(recorder)` with `action` and replays every power cut of that write.
    std::string replay(const std::function<void(const EncryptedVault&)>& action, const VaultContents& expected,
                       const Wrap& wrap) {
        SaveRecord save{.vaultName = vault.file().filename().string(),
                        .oldContents = vault.loadContents(),
                        .newContents = expected};
        if (std::filesystem::exists(vault.file())) save.before[save.vaultName] = readWholeFile(vault.file());
        RecordingFileOperations recorder(vault.file().parent_path());
        const std::unique_ptr<FileOperations> operations = wrap(recorder);
        const auto keys = std::make_shared<OsVaultKeyStore>(store);
        action(EncryptedVault(vault.file(), keys, {.operations = operations.get()}));
        EXPECT_EQ(vault.loadContents(), expected);  // with the power on, every variant stored the new contents
        save.operations = recorder.operations();
        return firstBadPowerCut(save, keys);
    }
};

TEST_F(VaultPowerCut, EveryCutLoadsOldOrNewAndAfterTheSaveReturnedTheNew) {
    const VaultContents next = sampleContents(1, 3);
    const struct {
        const char* name;
        bool vaultOnDisk;
        std::function<void(const EncryptedVault&)> action;
    } cases[] = {
        {"first save", false, [&](const EncryptedVault& writer) { writer.saveContents(next); }},
        {"replacing a vault", true, [&](const EncryptedVault& writer) { writer.saveContents(next); }},
        {"commit", true, [&](const EncryptedVault& writer) { writer.commit([&](VaultContents) { return next; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(vault.file());
        if (c.vaultOnDisk) vault.saveContents(sampleContents(4, 1));
        EXPECT_EQ(replay(c.action, next, wrapIn<ForwardingFileOperations>()), "");
    }
}

// The checker itself: a save that breaks one rule of durable replacement must be caught, each for its own reason.
TEST_F(VaultPowerCut, CheckerCatchesEachBrokenSave) {
    const VaultContents next = sampleContents(1, 3);
    const struct {
        const char* name;
        Wrap wrap;
        const char* expected;
    } cases[] = {
        {"file fsync skipped", wrapIn<SkippedFileSync>(),
         "power cut after 4 of 7 operations [create vault.zlv.tmp-%, write % bytes to file 0, close file 0, rename "
         "vault.zlv.tmp-% to vault.zlv] with 2 unsynced directory change(s) on storage: the vault does not load: "
         "FormatException: Invalid encrypted vault"},
        {"directory fsync skipped", wrapIn<SkippedDirectorySync>(),
         "power cut after 7 of 7 operations [%, rename vault.zlv.tmp-% to vault.zlv, open directory, close directory] "
         "with 0 unsynced directory change(s) on storage: the vault loads the old contents after the save returned"},
        {"rename before the file fsync", wrapIn<FileSyncAfterRename>(),
         "power cut after 3 of 8 operations [create vault.zlv.tmp-%, write % bytes to file 0, rename vault.zlv.tmp-% "
         "to vault.zlv] with 2 unsynced directory change(s) on storage: the vault does not load: "
         "FormatException: Invalid encrypted vault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vault.saveContents(sampleContents(4, 1));
        const std::string failure =
            replay([&](const EncryptedVault& writer) { writer.saveContents(next); }, next, c.wrap);
        EXPECT_NE(failure, "");
        EXPECT_TRUE(holds(failure, c.expected)) << failure;
    }
}

}  // namespace
}  // namespace zelvio
