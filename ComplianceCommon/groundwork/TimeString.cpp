#include "groundwork/TimeString.h"

#include <cstring>
#include <ctime>
#include <string>

#include <locale.h>
#include <time.h>

CSafeString MakeTimeString(char const* format, std::chrono::system_clock::time_point const& when)
{
    // duration_cast truncates toward zero: 1.5 s before the epoch is -1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
    const auto whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);

    // The classic locale's names, whatever the process's locale: the same text as a stream
    // imbued with it, without making a stream for every stamp.
    static locale_t const classic = newlocale(LC_ALL_MASK, "C", nullptr);
    char const* pattern = format != nullptr ? format : "";
    std::size_t const enough = 64 * (std::strlen(pattern) + 1);
    std::string text(64, '\0');
    for (;;) {
        std::size_t const length = classic != nullptr
                                       ? strftime_l(text.data(), text.size(), pattern, &local, classic)
                                       : std::strftime(text.data(), text.size(), pattern, &local);
        // Nothing written is either an empty result or too small a buffer.
        if (length != 0 || text.size() >= enough) {
            text.resize(length);
            return CSafeString(std::move(text));
        }
        text.resize(text.size() * 4);
    }
}

CSafeString MakeCurrentTimeString(char const* format)
{
    return MakeTimeString(format, std::chrono::system_clock::now());
}
