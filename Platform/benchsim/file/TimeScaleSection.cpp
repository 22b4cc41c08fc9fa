// "timeScale": how many times faster than real time the bench runs, unless
// ZEL_TIME_SCALE says otherwise.
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "groundwork/TimeScale.h"

namespace {

void ReadTimeScale(const BenchJson& section, BenchBuilder& builder)
{
    builder.timeScale(static_cast<std::uint32_t>(section.number(1, kMaxTimeScale)));
}

const BenchSection kTimeScaleSection{"timeScale", &ReadTimeScale};

} // namespace
