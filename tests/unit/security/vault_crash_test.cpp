// Kills a process in the middle of saving, again and again: the vault must always load to the
// contents before or after a save, never to an error.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "vault_fixture.h"

namespace zelvio {
namespace {

using testing::sampleContents;
using VaultCrash = testing::VaultTest;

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
            for (int i = 0;; ++i) vault.saveContents(i % 2 == 0 ? second : first);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
        if (std::filesystem::exists(vault.file().string() + ".tmp")) ++killsDuringWrite;

        VaultContents loaded;
        ASSERT_NO_THROW(loaded = vault.loadContents()) << "round " << round;
        ASSERT_TRUE(loaded == first || loaded == second) << "round " << round;
    }
    RecordProperty("killsWithTemporaryFileLeft", killsDuringWrite);
}

}  // namespace
}  // namespace zelvio
