// Items searched side by side must end as one after the other would: the earliest success decides.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "visual_code/in_order_race.h"

namespace zelvio {
namespace {

TEST(InOrderRaceTest, RunsEveryItemOnceWhenNoneSucceeds) {
    std::array<std::atomic<int>, 40> runs{};
    InOrderRace race(runs.size());
    race.run([&](std::size_t i) {
        ++runs[i];
        return false;
    });
    EXPECT_EQ(race.decided(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
}

TEST(InOrderRaceTest, TheEarliestSuccessDecidesEvenWhenALaterOneIsFaster) {
    std::array<std::atomic<int>, 8> runs{};
    InOrderRace race(runs.size());
    race.run([&](std::size_t i) {
        ++runs[i];
        // Item 2 succeeds late; item 3, run beside it, succeeds at once.
        if (i == 2) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return i == 2 || i == 3;
    });
    EXPECT_EQ(race.decided(), 2u);
    for (std::size_t i = 0; i <= 2; ++i) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    for (std::size_t i = 3; i < runs.size(); ++i) EXPECT_LE(runs[i].load(), 1) << "item " << i;
    EXPECT_FALSE(race.overtaken(2));
    EXPECT_TRUE(race.overtaken(3));
}

TEST(InOrderRaceTest, AnAttemptsExceptionReachesTheCallerAfterTheOthersStopped) {
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    InOrderRace race(6);
    EXPECT_THROW(race.run([&](std::size_t i) {
        ++started;
        if (i == 1) throw std::runtime_error("broken item");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++finished;
        return false;
    }),
                 std::runtime_error);
    // Every item that started, but the broken one, ran to its end before run returned: none still uses the race.
    EXPECT_EQ(finished.load(), started.load() - 1);
}

}  // namespace
}  // namespace zelvio
