// "timeScale": how many times faster than real time the bench runs, unless
// ZEL_TIME_SCALE says otherwise; or "stepped": the process runs on the stepped
// clock, whatever ZEL_TIME_SCALE says, for checks that judge elapsed time finely.
#include <string>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "groundwork/TimeScale.h"

namespace {

constexpr const char* kStepped = "stepped";

void ReadTimeScale(const BenchJson& section, BenchBuilder& builder)
{
    if (section.raw().IsString() && section.text() == kStepped) {
        builder.steppedClock();
        return;
    }
    std::uint64_t factor = 0;
    try {
        factor = section.number(1, kMaxTimeScale);
    } catch (const BenchFileError&) {
        section.fail("must be a whole number from 1 to " + std::to_string(kMaxTimeScale) + " or \"stepped\"");
    }
    builder.timeScale(static_cast<std::uint32_t>(factor));
}

const BenchSection kTimeScaleSection{"timeScale", &ReadTimeScale};

} // namespace
