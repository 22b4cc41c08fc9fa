// A small test library for trying benchcmd out: a bench that needs no
// hardware. The suite engine calls these by name, one 64-bit word per
// parameter; each logs through the application's logger and returns whether
// it passed.
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"

#include <cstdint>

#define DEMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Counted tests frame themselves, so the log and the report name them.
void StartTest(const char* name)
{
    Log().StartTest(name);
}

// Simulated readings of the bench.
constexpr std::int32_t kRailLowMillivolts = 3135;
constexpr std::int32_t kRailHighMillivolts = 3465;
constexpr std::uint64_t kBoardTemperatureCelsius = 41;
constexpr std::uint64_t kTemperatureLimitCelsius = 85;
constexpr std::uint32_t kBondedLanes = 1;

} // namespace

DEMO_EXPORT bool Demo_Init()
{
    Log().Info("Demo bench ready: simulated rail, link and thermal sensor.");
    return true;
}

DEMO_EXPORT bool Demo_CheckRailVoltage(std::int32_t millivolts)
{
    StartTest("Demo_CheckRailVoltage");
    Log().Info("Rail reads %d mV (allowed %d to %d mV).", millivolts, kRailLowMillivolts, kRailHighMillivolts);
    if (millivolts < kRailLowMillivolts || millivolts > kRailHighMillivolts) {
        Log().Fail("(DEMO: 2.1.1) The 3.3 V rail shall stay within 5 percent of its nominal value.");
        return false;
    }
    return true;
}

DEMO_EXPORT bool Demo_TrainLink(std::uint32_t round)
{
    StartTest("Demo_TrainLink");
    Log().Info("Link training round %u: trained at Gen 3 x2.", round);
    return true;
}

DEMO_EXPORT bool Demo_ReadTemperature(std::uint64_t* celsius)
{
    if (celsius == nullptr) {
        Log().Abort("Demo_ReadTemperature needs a variable passed by reference.");
        return false;
    }
    *celsius = kBoardTemperatureCelsius;
    Log().Info("Board temperature: %llu C.", *celsius);
    return true;
}

DEMO_EXPORT bool Demo_CheckTemperature(std::uint64_t celsius)
{
    StartTest("Demo_CheckTemperature");
    if (celsius > kTemperatureLimitCelsius) {
        Log().Fail("(DEMO: 3.4.2) The board shall stay below %llu C under load.", kTemperatureLimitCelsius);
        return false;
    }
    Log().Info("Temperature %llu C is below the %llu C limit.", celsius, kTemperatureLimitCelsius);
    return true;
}

// Always fails: shows how a requirement failure reads in the log and report.
DEMO_EXPORT bool Demo_CheckLaneBonding()
{
    StartTest("Demo_CheckLaneBonding");
    Log().Info("Lanes bonded: %u.", kBondedLanes);
    Log().Fail("(DEMO: 4.2.7) A dual-lane link shall bond both lanes into one logical link.");
    return false;
}

DEMO_EXPORT bool Demo_Cleanup()
{
    Log().Info("Demo bench released.");
    return true;
}
