// Feeds arbitrary text to the firmware images' record reader, record by record
// the way the download walks an image.
#include "hostprobe/testdevice/HexRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* next = findNextHexRecStart(text.c_str(), ':'); next != nullptr;) {
        UlvarHexRecord record;
        const char* after = parseHexRecord(next, record);
        if (after == nullptr || after < next || after > text.c_str() + text.size())
            __builtin_trap();
        next = findNextHexRecStart(after, ':');
    }
    return 0;
}
