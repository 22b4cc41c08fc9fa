#include "groundwork/TimeString.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

CSafeString MakeTimeString(char const* format, std::chrono::system_clock::time_point const& when)
{
    // duration_cast truncates toward zero: 1.5 s before the epoch is -1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
    const auto whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);

    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&local, format ? format : "");
    return CSafeString(text.str());
}

CSafeString MakeCurrentTimeString(char const* format)
{
    return MakeTimeString(format, std::chrono::system_clock::now());
}
