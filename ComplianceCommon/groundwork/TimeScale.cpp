#include "groundwork/TimeScale.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "groundwork/Clock.h"

namespace {

std::mutex& ScaleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Clocks once installed stay alive: another thread may still be reading one.
std::vector<std::unique_ptr<ClockSource>>& InstalledClocks()
{
    static std::vector<std::unique_ptr<ClockSource>> clocks;
    return clocks;
}

std::uint32_t g_Factor = 1;
bool g_Stepped = false;
// The clock the first scale replaced, which real time (factor 1) puts back.
ClockSource* g_RealTime = nullptr;

} // namespace

TimeScaleSetting ReadTimeScale()
{
    TimeScaleSetting setting;
    const char* value = std::getenv("ZEL_TIME_SCALE");
    if (!value || !*value)
        return setting;
    std::uint64_t factor = 0;
    bool digits = true;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9' || factor > kMaxTimeScale) {
            digits = false;
            break;
        }
        factor = factor * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    if (!digits || factor < 1 || factor > kMaxTimeScale) {
        setting.error = "ZEL_TIME_SCALE must be a whole number from 1 to " + std::to_string(kMaxTimeScale) + ", not \"" +
                        value + "\"";
        return setting;
    }
    setting.factor = static_cast<std::uint32_t>(factor);
    return setting;
}

void InstallTimeScale(std::uint32_t factor)
{
    if (factor == 0)
        factor = 1;
    std::lock_guard lock(ScaleMutex());
    if (factor == g_Factor && !g_Stepped)
        return;
    g_Factor = factor;
    g_Stepped = false;
    if (factor == 1) {
        if (g_RealTime)
            Clock::Install(*g_RealTime);
        return;
    }
    // The scaled clock starts at the present time of the steady clock it replaces.
    auto clock = std::make_unique<ScaledClock>(factor);
    ClockSource& replaced = Clock::Install(*clock);
    if (!g_RealTime)
        g_RealTime = &replaced;
    InstalledClocks().push_back(std::move(clock));
}

void InstallSteppedClock()
{
    std::lock_guard lock(ScaleMutex());
    if (g_Stepped)
        return;
    auto clock = std::make_unique<PollingClock>(kSteppedClockStep, true);
    // It starts at the next whole second, not at the moment it happens to be made: what is computed
    // from its readings (a time in whole milliseconds) is then the same in every run.
    const Clock::duration sinceSecond = clock->now().time_since_epoch() % std::chrono::seconds(1);
    if (sinceSecond != Clock::duration::zero())
        clock->advance(std::chrono::seconds(1) - sinceSecond);
    clock->m_Ticking = true;
    ClockSource& replaced = Clock::Install(*clock);
    if (!g_RealTime && g_Factor == 1)
        g_RealTime = &replaced;
    g_Factor = 1;
    g_Stepped = true;
    InstalledClocks().push_back(std::move(clock));
}

bool SteppedClockInstalled()
{
    std::lock_guard lock(ScaleMutex());
    return g_Stepped;
}

std::uint32_t InstalledTimeScale()
{
    std::lock_guard lock(ScaleMutex());
    return g_Factor;
}
