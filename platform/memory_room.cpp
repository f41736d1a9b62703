/*
 * Reads memory figures from /proc and getrlimit and reduces them to one number of bytes.
 * ReadMemoryFacts does the reading and MemoryRoom only the arithmetic, with -1 carrying "unknown"
 * from one to the other.
 */
#include "platform/memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string ReadProcFile(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int64_t SoftLimit(int resource)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
}

}  // namespace

int64_t ProcKilobytes(const std::string& text, const std::string& key)
{
    // The newline ties the key to the start of a line, and padding the text lets its first line
    // match too. "123 kB" gives 125952.
    const std::string label = "\n" + key + ":";
    const std::string padded = "\n" + text;
    const size_t at = padded.find(label);
    if (at == std::string::npos) return -1;
    std::istringstream value(padded.substr(at + label.size(), 32));
    int64_t kilobytes = -1;
    if (!(value >> kilobytes) || kilobytes < 0) return -1;
    return kilobytes * 1024;
}

TMemoryFacts ReadMemoryFacts()
{
    TMemoryFacts facts;
    facts.Available = ProcKilobytes(ReadProcFile("/proc/meminfo"), "MemAvailable");
    facts.AddressLimit = SoftLimit(RLIMIT_AS);
    facts.DataLimit = SoftLimit(RLIMIT_DATA);
    if (facts.AddressLimit >= 0 || facts.DataLimit >= 0) {
        const std::string status = ReadProcFile("/proc/self/status");
        facts.AddressUsed = ProcKilobytes(status, "VmSize");
        facts.DataUsed = ProcKilobytes(status, "VmData");
    }
    return facts;
}

int64_t MemoryRoom(const TMemoryFacts& facts)
{
    int64_t room = facts.Available;
    // A limit of 1000 with 700 used leaves 300, which replaces a larger or unknown room. Unknown
    // use counts as 0, so the whole limit is left.
    const auto within = [&room](int64_t limit, int64_t used) {
        if (limit < 0) return;
        const int64_t left = std::max<int64_t>(0, limit - std::max<int64_t>(0, used));
        room = room < 0 ? left : std::min(room, left);
    };
    within(facts.AddressLimit, facts.AddressUsed);
    within(facts.DataLimit, facts.DataUsed);
    return room;
}

}  // namespace platform
