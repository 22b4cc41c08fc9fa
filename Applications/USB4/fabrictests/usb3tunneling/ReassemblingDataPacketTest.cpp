// TD 9.009: the exerciser sends USB3 tunnelled data packets with a missing segment (start,
// middle, end), in four parts; the product re-assembles or drops them as a USB3 adapter must.
// No verification script judges the parts yet, so every part's validation reports the missing script.
#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/usb3tunneling/USB3ExerciserPart.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"

#include <array>

namespace {

constexpr USB3TestIdentity kReassembling{"TD 9.009 Re-assembling Data Packet Test", "TD 9.009"};

struct ReassemblyPart
{
    const char* title;
    // Part 1 is framed by rules one sign shorter than the others.
    bool shortRule;
    bool partEnd;
};

constexpr std::array<ReassemblyPart, 4> kParts{{
    {"Part 1 - Missing Start DP Segment:", true, true},
    {"Part 2 - Missing Middle DP Segment:", false, true},
    {"Part 3 - Missing Middle DP Segment:", false, true},
    {"Part 4 - Missing Single End DP Segment:", false, false},
}};

std::array<ExerciserFiles, 4>& ReassemblingFileSets(bool ufp)
{
    static std::array<ExerciserFiles, 4> dfp{{
        {"", "TD 9.009 DFP Part1", "TD.9.009\\TD.9.009 P1 host.usb4g", "TD.9.009.rec"},
        {"", "TD 9.009 DFP Part2", "TD.9.009\\TD.9.009 P2 host.usb4g", "TD.9.009.rec"},
        {"", "TD 9.009 DFP Part3", "TD.9.009\\TD.9.009 P3 host.usb4g", "TD.9.009.rec"},
        {"", "TD 9.009 DFP Part4", "TD.9.009\\TD.9.009 P4 host.usb4g", "TD.9.009.rec"},
    }};
    static std::array<ExerciserFiles, 4> ufpSets{{
        {"", "TD 9.009 UFP Part1", "TD.9.009\\TD.9.009 P1 dev.usb4g", "TD.9.009.rec"},
        {"", "TD 9.009 UFP Part2", "TD.9.009\\TD.9.009 P2 dev.usb4g", "TD.9.009.rec"},
        {"", "TD 9.009 UFP Part3", "TD.9.009\\TD.9.009 P3 dev.usb4g", "TD.9.009.rec"},
        {"", "TD 9.009 UFP Part4", "TD.9.009\\TD.9.009 P4 dev.usb4g", "TD.9.009.rec"},
    }};
    return ufp ? ufpSets : dfp;
}

// The DFP start's link: the VIF's USB4 speed (Gen 3, Gen 4, else Gen 2) on two lanes.
SetupAdapter::TargetLinkMode StartMode(const USB3Tunneling& fixture)
{
    const SetupAdapter::TargetLinkSpeed speed = fixture.m_usb4MaxSpeed == 1   ? SetupAdapter::TARGET_SPEED_GEN3
                                                : fixture.m_usb4MaxSpeed == 2 ? SetupAdapter::TARGET_SPEED_GEN4
                                                                              : SetupAdapter::TARGET_SPEED_GEN2;
    return {speed, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
}

void RunDfpPart(USB3Tunneling& fixture, ExerciserFiles& files, bool first)
{
    SetupAdapter::TargetLinkMode mode = StartMode(fixture);
    // All the enumeration choices at their defaults: the set-up is prepared once the port is active.
    if (!fixture.runExerciserDFPStart(mode, files, ExerciserEnumParams{}))
        return;
    if (!first) {
        fixture.runExerciserFinishAndValidationScriptDFP(files, AbortExerciser::Yes, nullptr, RunOnLanes::BothLanes);
        return;
    }
    CUSB3PathCleaner path{&fixture, false};
    // The start prepared the set-up; the path needs the fixture's roles and routers of it.
    fixture.initTestOnPreparedSetup();
    fixture.setupUSB3Path(true);
    path.m_armed = true;
    fixture.runExerciserFinishAndValidationScriptDFP(files, AbortExerciser::Yes, nullptr, RunOnLanes::BothLanes);
}

void RunReassembling(USB3TestRun& run)
{
    const bool ufp = isUFPSetupType(run.setupType());
    ConfigureUSB3Exerciser(run.fixture, ufp ? TEST_DIR_DEVICE : TEST_DIR_HOST);
    std::array<ExerciserFiles, 4>& files = ReassemblingFileSets(ufp);
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        AnnounceUSB3Part(kParts[i].title, kParts[i].shortRule);
        switch (run.setupType()) {
        case EX_DEV_UFP1:
            run.fixture.runExerciserAndValidationScriptUFPNoCM(files[i], nullptr, RunOnLanes::BothLanes);
            break;
        case EX_HOST_DFP1:
        case EX_HUB_DFP1:
            RunDfpPart(run.fixture, files[i], i == 0);
            break;
        default:
            RefuseUSB3Setup(run.setupType());
        }
        if (kParts[i].partEnd)
            EndUSB3Part(run.guard, files[i].m_runName);
    }
    USB3Log().Info("Test Finished.");
}

} // namespace

extern "C" bool TD_9_009_ReassemblingDataPacketTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                    std::uint64_t setupType)
{
    return RunUSB3Test(kReassembling, USB3SetupTypeArgument(setupType), vif, static_cast<std::uint32_t>(componentIndex),
                       USAGE_EXERCISER, RunReassembling);
}
