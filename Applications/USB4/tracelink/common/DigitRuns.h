#pragma once
// Numbers written among other characters, as the analyzer software lists them: every maximal
// run of the digits 0 to 9 is one number; a sign only separates.
#include <string>
#include <string_view>

// Calls take(int) for each run, in order; a run beyond the int range throws std::out_of_range
// after the runs before it were taken.
template <typename Take>
void ForEachDigitRun(std::string_view text, Take take)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] < '0' || text[at] > '9') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        take(std::stoi(std::string(text.substr(at, end - at))));
        at = end;
    }
}
