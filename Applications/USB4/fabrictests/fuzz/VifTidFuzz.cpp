// A VIF's TID text as the DROM check reads it: accepted only as decimal digits
// whose value fits 32 bits, and then the value those digits spell.
#include "fabrictests/routerops/DromVerification.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint32_t> tid = routerops::ParseVifTid(text);
    if (!tid)
        return 0;
    const std::size_t digits = text.find_first_not_of('0');
    const std::string_view significant = digits == std::string_view::npos ? std::string_view("0") : text.substr(digits);
    if (std::to_string(*tid) != significant)
        __builtin_trap();
    return 0;
}
