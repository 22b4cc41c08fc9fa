#include "tracelink/protocol/ResultConversions.h"

#include <stdexcept>
#include <string>

#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace
{
template <typename Convert>
auto Converted(const CSafeString& text, Convert convert)
{
    try {
        return convert(text.std_string());
    } catch (const std::invalid_argument&) {
        DoThrow<ZelRunTimeException>("invalid argument: %s", text);
    } catch (const std::out_of_range&) {
        DoThrow<ZelRunTimeException>("out of range: %s", text);
    }
}
} // namespace

std::uint64_t ResultToUInt64(const CSafeString& text)
{
    return Converted(text, [](const std::string& digits) { return std::stoull(digits); });
}

std::int64_t ResultToInt64(const CSafeString& text)
{
    return Converted(text, [](const std::string& digits) { return std::stol(digits); });
}

int ResultToInt(const CSafeString& text)
{
    return Converted(text, [](const std::string& digits) { return std::stoi(digits); });
}

unsigned long ResultToULong(const CSafeString& text)
{
    return Converted(text, [](const std::string& digits) { return std::stoul(digits); });
}
