// A DP reference source's DPCD dump as the operator hands it over: the first
// byte picks the format, the rest is the file. Every format must read within
// the text, refuse what it cannot read with its error, and stop at 144 bytes.
#include "fabrictests/dptunnelling/DPCDDump.h"
#include "groundwork/ZelException.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr std::string_view kExtensions[] = {".hex", ".csv", ".txt", ".HEX"};
    const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
    std::istringstream file(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        const std::vector<std::uint8_t> bytes = ReadDPCDDump(file, extension);
        // A line may bring the count past 144, never a second line.
        if (bytes.size() >= kDPCDTunnelBytes + kDPCDDumpLineLimit)
            __builtin_trap();
    } catch (const ZelRunTimeException&) {
        // A line the format cannot read is refused, naming it.
    }
    return 0;
}
