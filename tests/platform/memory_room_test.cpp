// The memory the process may still take: the available memory, within what
// an address-space or data limit leaves; and the figures read from /proc.
#include <gtest/gtest.h>

#include "platform/memory_room.h"

namespace {

using platform::TMemoryFacts;

TEST(MemoryRoom, TheSmallestOfTheAvailableMemoryAndWhatEachLimitLeaves)
{
    const int64_t mb = int64_t{1} << 20;
    // The facts are, in order: available memory, address-space limit and use, data limit and use.
    // A -1 means unknown or unlimited. With both limits set, 1024 - 300 = 724 and 500 - 200 = 300,
    // so the room is 300 MB. Use above a limit, 200 - 300, gives 0 and not a negative number,
    // since -1 is the answer for "nothing known".
    struct Case {
        const char* name;
        TMemoryFacts facts;
        int64_t room;
    } cases[] = {
        {"available only", {8000 * mb, -1, 300 * mb, -1, 100 * mb}, 8000 * mb},
        {"address space", {8000 * mb, 1024 * mb, 300 * mb, -1, 100 * mb}, 724 * mb},
        {"data", {8000 * mb, -1, 300 * mb, 500 * mb, 100 * mb}, 400 * mb},
        {"both limits", {8000 * mb, 1024 * mb, 300 * mb, 500 * mb, 200 * mb}, 300 * mb},
        {"available smallest", {100 * mb, 1024 * mb, 300 * mb, -1, 100 * mb}, 100 * mb},
        {"limit reached", {8000 * mb, 200 * mb, 300 * mb, -1, 100 * mb}, 0},
        {"no meminfo", {-1, 1024 * mb, 300 * mb, -1, -1}, 724 * mb},
        {"nothing known", {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::MemoryRoom(c.facts), c.room) << c.name;
}

TEST(MemoryRoom, ProcLinesAndTheSystemsOwnFigures)
{
    const std::string status = "Name:\tx\nVmPeak:\t  2000 kB\nVmSize:\t  1500 kB\nVmData:\t 300 kB\n";
    EXPECT_EQ(platform::ProcKilobytes(status, "VmSize"), 1500 * 1024);
    EXPECT_EQ(platform::ProcKilobytes(status, "VmData"), 300 * 1024);
    // "Size" is the tail of "VmSize", so a plain text search would wrongly find 1500.
    EXPECT_EQ(platform::ProcKilobytes(status, "Size"), -1) << "a key matches whole";
    EXPECT_EQ(platform::ProcKilobytes("MemAvailable: 42 kB\n", "MemAvailable"), 42 * 1024);
    const TMemoryFacts facts = platform::ReadMemoryFacts();
    // The real figures vary by machine, so only their sign can be checked.
    EXPECT_GT(facts.Available, 0);
    EXPECT_GT(platform::MemoryRoom(), 0);
}

}  // namespace
