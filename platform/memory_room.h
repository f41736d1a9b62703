// How much more memory this process may take: the machine's available
// memory ("MemAvailable" of /proc/meminfo), and, when the process runs under
// an address-space limit (RLIMIT_AS) or a data limit (RLIMIT_DATA), no more
// than what is left of that limit (the limit less the address space, or the
// private writable memory, in use: "VmSize" and "VmData" of
// /proc/self/status).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The figures the room is made of, in bytes; -1 where a figure is unknown
// (a limit: none is set).
struct TMemoryFacts {
    int64_t Available = -1;     // MemAvailable
    int64_t AddressLimit = -1;  // RLIMIT_AS, soft
    int64_t AddressUsed = -1;   // VmSize
    int64_t DataLimit = -1;     // RLIMIT_DATA, soft
    int64_t DataUsed = -1;      // VmData
};

// The facts now, read from the system.
TMemoryFacts ReadMemoryFacts();
// The smallest of the available memory and what each set limit leaves (0
// when a limit is already reached); -1 when nothing is known.
int64_t MemoryRoom(const TMemoryFacts& facts);
inline int64_t MemoryRoom() { return MemoryRoom(ReadMemoryFacts()); }

// The value in bytes of a "Key:  123 kB" line of a /proc file (-1 when the
// key is not there).
int64_t ProcKilobytes(const std::string& text, const std::string& key);

}  // namespace platform
