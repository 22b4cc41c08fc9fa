#include "groundwork/TimeString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

constexpr Clock::time_point kMarch5th2024At070809{std::chrono::seconds(1709622489)};

std::string Repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST(TimeString, FormatsLocalTimeInUtc)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string longFormat = Repeated("%Y", 300);
    const struct {
        const char* name;
        const char* format;
        Clock::time_point when;
        std::string expected;
    } cases[] = {
        {"fraction dropped, not rounded", "%Y-%m-%d %H-%M-%S", kMarch5th2024At070809 + 999ms,
         "2024-03-05 07-08-09"},
        {"before the epoch truncates toward zero", "%Y-%m-%d %H:%M:%S", Clock::time_point{} - 1500ms,
         "1969-12-31 23:59:59"},
        {"English month names", "%b %d, %Y - %H:%M:%S", kMarch5th2024At070809, "Mar 05, 2024 - 07:08:09"},
        {"English day names and marker", "%A %p", kMarch5th2024At070809, "Tuesday AM"},
        {"no length limit", longFormat.c_str(), kMarch5th2024At070809, Repeated("2024", 300)},
        {"empty format", "", kMarch5th2024At070809, ""},
        {"null format", nullptr, kMarch5th2024At070809, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::string(MakeTimeString(row.format, row.when).get()), row.expected);
    }
}

} // namespace
