// Kills a process in the middle of saving, again and again: the vault must always load to the
// contents before or after a save, never to an error. A temporary file left by the kill proves the
// kill landed inside a write, so the test also demands that enough of them did.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "vault_fixture.h"

namespace zelvio {
namespace {

using testing::sampleContents;
using VaultCrash = testing::VaultTest;

int temporaryFilesBeside(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + ".tmp";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) ++count;
    }
    return count;
}

TEST_F(VaultCrash, KilledWriterLeavesOldOrNewVault) {
    // Different sizes, so a torn write could not pass for either.
    const VaultContents first = sampleContents(300, 100);
    const VaultContents second = sampleContents(150, 40);
    vault.saveContents(first);  // the key exists before the fork, so the child shares it

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMicros(0, 30'000);
    int killsDuringWrite = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (int i = 0;; ++i) vault.saveContents(i % 2 == 0 ? second : first);
            } catch (...) {
                _exit(1);  // a failed save must not fall through into the parent's test run
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
        // Counted before anything writes again; the child is dead, so nobody else is writing and the
        // leftover can go, which makes every round's count its own.
        const int leftovers = temporaryFilesBeside(vault.file());
        ASSERT_LE(leftovers, 1) << "round " << round;
        killsDuringWrite += leftovers;
        removeLeftoverTemporaries(vault.file());

        VaultContents loaded;
        ASSERT_NO_THROW(loaded = vault.loadContents()) << "round " << round;
        ASSERT_TRUE(loaded == first || loaded == second) << "round " << round;
    }
    RecordProperty("killsWithTemporaryFileLeft", killsDuringWrite);
    // A quarter to a half of the kills land inside a write on a 2-core machine (fsync on ext4 dominates a save);
    // without this floor the test could pass while every kill missed the write.
    EXPECT_GE(killsDuringWrite, 20) << "only " << killsDuringWrite << " of 200 kills landed inside a write";
}

}  // namespace
}  // namespace zelvio
