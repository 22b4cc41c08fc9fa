#pragma once
// Numbers written among other characters, as the analyzer software lists them: every maximal
// run of the digits 0 to 9 is one number; a sign only separates.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

// Calls take(int) for each run, in order; a run beyond the int range throws std::out_of_range
// naming the label (what the text is) and the run, after the runs before it were taken.
template <typename Take>
void ForEachDigitRun(std::string_view text, std::string_view label, Take take)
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
        const std::string run(text.substr(at, end - at));
        const std::size_t lead = std::min(run.find_first_not_of('0'), run.size());
        const std::size_t length = run.size() - lead;
        if (length > 10 || (length == 10 && run.compare(lead, 10, "2147483647") > 0))
            throw std::out_of_range(std::string(label) + " holds " + run + ", beyond 2147483647");
        take(std::stoi(run));
        at = end;
    }
}
