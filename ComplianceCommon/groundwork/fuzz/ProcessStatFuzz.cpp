// A process's /proc stat line carries its program's name, which any process may set to anything
// (spaces, parentheses, a newline): any bytes must be read as a stat line or refused, and a line
// that is read gives back its name whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "groundwork/ProcessTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<SProcess> process = ParseProcessStat(text);
    if (process && (process->pid <= 0 || process->parent < 0 || text.find(process->name) == std::string_view::npos))
        std::abort();
    return 0;
}
