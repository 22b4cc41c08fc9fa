// TD 9.014: the product's tPortConfiguration timer, with the exerciser as link partner sending
// its Port Capability or Port Configuration LMP late (parts 1 and 4) or not at all (5 and 6);
// each part's trace is judged by its verification script.
#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/usb3tunneling/USB3ExerciserPart.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"

#include <array>

namespace {

constexpr USB3TestIdentity kPortConfiguration{"TD 9.014 tPortConfiguration Test", "TD 9.014"};

constexpr std::array<const char*, 4> kTitles{
    "Part 1 - Delayed Port Capability LMP Packet:",
    "Part 4 - Delayed Port Configuration LMP Packet:",
    "Part 5 - No Port Capability LMP Packet:",
    "Part 6 - No Port Configuration LMP Packet:",
};

std::array<ExerciserFiles, 4>& PortConfigurationFileSets(bool ufp)
{
    static std::array<ExerciserFiles, 4> dfp{{
        {"TD.9.014_P1.vse", "TD 9.014 DFP Part1", "TD.9.014\\TD.9.014 P1 host.usb4g", "TD.9.014.rec"},
        {"TD.9.014_P4.vse", "TD 9.014 DFP Part4", "TD.9.014\\TD.9.014 P4 host.usb4g", "TD.9.014.rec"},
        {"TD.9.014_P5.vse", "TD 9.014 DFP Part5", "TD.9.014\\TD.9.014 P5 host.usb4g", "TD.9.014.rec"},
        {"TD.9.014_P6.vse", "TD 9.014 DFP Part6", "TD.9.014\\TD.9.014 P6 host.usb4g", "TD.9.014.rec"},
    }};
    static std::array<ExerciserFiles, 4> ufpSets{{
        {"TD.9.014_P1.vse", "TD 9.014 UFP Part1", "TD.9.014\\TD.9.014 P1 dev.usb4g", "TD.9.014.rec"},
        {"TD.9.014_P4.vse", "TD 9.014 UFP Part4", "TD.9.014\\TD.9.014 P4 dev.usb4g", "TD.9.014.rec"},
        {"TD.9.014_P5.vse", "TD 9.014 UFP Part5", "TD.9.014\\TD.9.014 P5 dev.usb4g", "TD.9.014.rec"},
        {"TD.9.014_P6.vse", "TD 9.014 UFP Part6", "TD.9.014\\TD.9.014 P6 dev.usb4g", "TD.9.014.rec"},
    }};
    return ufp ? ufpSets : dfp;
}

void RunPortConfiguration(USB3TestRun& run)
{
    const bool ufp = isUFPSetupType(run.setupType());
    ConfigureUSB3Exerciser(run.fixture, ufp ? TEST_DIR_DEVICE : TEST_DIR_HOST);
    std::array<ExerciserFiles, 4>& files = PortConfigurationFileSets(ufp);
    for (std::size_t i = 0; i < kTitles.size(); ++i)
        RunUSB3ExerciserPart(run.fixture, run.guard, {kTitles[i], files[i]});
    USB3Log().Info("Test Finished.");
}

} // namespace

extern "C" bool TD_9_014_tPortConfigurationTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType)
{
    return RunUSB3Test(kPortConfiguration, USB3SetupTypeArgument(setupType), vif,
                       static_cast<std::uint32_t>(componentIndex), USAGE_EXERCISER, RunPortConfiguration);
}
