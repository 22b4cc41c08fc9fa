// TD 9.015 to 9.017: the product's USB3 link-layer timers, with the exerciser as link partner
// answering late or not at all: PENDING_HP (LGOOD_N delayed or missing, either port), PM_LC
// (after the downstream facing port has sent the link to U2) and PM_ENTRY (a device's upstream
// port). Each run's trace is judged by its verification script.
#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/usb3tunneling/USB3ExerciserPart.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "groundwork/ZelException.h"
#include "hostprobe/services/XhciTestServices.h"

#include <array>

namespace {

// Each identity below is handed to RunUSB3Test together with one Run function, which gets the
// fixture and the guard through its USB3TestRun. The first two tests run their parts through
// RunUSB3ExerciserPart, while the third calls the fixture itself and so has to check its set-up
// type on its own.
constexpr USB3TestIdentity kPendingHp{"TD 9.015 PENDING_HP_TIMER Test", "TD 9.015"};
constexpr USB3TestIdentity kPmLc{"TD 9.016 PM_LC_TIMER Test (Hosts and Hubs Only)", "TD 9.016"};
constexpr USB3TestIdentity kPmEntry{"TD 9.017 PM_ENTRY_TIMER Test (Hubs and Devices Only)", "TD 9.017"};
constexpr auto kExerciserDevice = static_cast<EZelTestTypes>(34);

// Returns a reference to function-local static tables, so each call for the same direction yields
// the same two entries. They are not const, and a change made through the reference would still be
// there in a later run of the same process.
std::array<ExerciserFiles, 2>& PendingHpFiles(bool ufp)
{
    static std::array<ExerciserFiles, 2> dfp{{
        {"TD.9.015_P1.vse", "TD 9.015 DFP Part1", "TD.9.015\\TD.9.015 P1 host.usb4g", "TD.9.015.rec"},
        {"TD.9.015_P2.vse", "TD 9.015 DFP Part2", "TD.9.015\\TD.9.015 P2 host.usb4g", "TD.9.015.rec"},
    }};
    static std::array<ExerciserFiles, 2> ufpSets{{
        {"TD.9.015_P1.vse", "TD 9.015 UFP Part1", "TD.9.015\\TD.9.015 P1 dev.usb4g", "TD.9.015.rec"},
        {"TD.9.015_P2.vse", "TD 9.015 UFP Part2", "TD.9.015\\TD.9.015 P2 dev.usb4g", "TD.9.015.rec"},
    }};
    return ufp ? ufpSets : dfp;
}

std::array<ExerciserFiles, 2>& PmLcFiles()
{
    static std::array<ExerciserFiles, 2> dfp{{
        {"TD.9.016_P1.vse", "TD 9.016 DFP Part1", "TD.9.016\\TD.9.016 P1 host.usb4g", "TD.9.016.rec"},
        {"TD.9.016_P2.vse", "TD 9.016 DFP Part2", "TD.9.016\\TD.9.016 P2 host.usb4g", "TD.9.016.rec"},
    }};
    return dfp;
}

ExerciserFiles& PmEntryFiles()
{
    static ExerciserFiles files{"TD.9.017.vse", "TD 9.017 UFP", "TD.9.017\\TD.9.017 dev.usb4g", "TD.9.017.rec"};
    return files;
}

void RunPendingHp(USB3TestRun& run)
{
    // This one flag picks both the exerciser's role and the file set, and the two have to agree. A
    // UFP set-up gives TEST_DIR_DEVICE with the "dev" scripts; any other set-up gives
    // TEST_DIR_HOST with the "host" scripts.
    const bool ufp = isUFPSetupType(run.setupType());
    ConfigureUSB3Exerciser(run.fixture, ufp ? TEST_DIR_DEVICE : TEST_DIR_HOST);
    std::array<ExerciserFiles, 2>& files = PendingHpFiles(ufp);
    RunUSB3ExerciserPart(run.fixture, run.guard, {"Part 1 - Delayed LGOOD_N Response:", files[0]});
    RunUSB3ExerciserPart(run.fixture, run.guard,
                         {"Part 2 - No LGOOD_N Response:", files[1], USB3ExerciserPart::Setups::DfpAndUfp, false});
    USB3Log().Info("Test Finished.");
}

// The downstream facing port sends the tunnelled link to U2 while the exerciser is paused.
void EnterU2(USB3Tunneling& fixture)
{
    // The device and its parent port are looked up first, so a run without them ends with
    // TEST_STATUS_ABORT before the link is asked to leave its present state.
    CXhciDevice* device = VerifyTunneledDeviceAttached(kExerciserDevice);
    if (device == nullptr)
        throw ZelRunTimeException("No USB 3.2 tunneled device found.  Aborting test.\n", TEST_STATUS_ABORT);
    // The null test on services has to stay first, because the second operand calls through the
    // pointer. The port is tested for presence and then dropped, since enterU2 works from the
    // fixture.
    CXhciTestServices* services = Usb4Helper()->GetTestServices();
    if (services == nullptr || services->GetParentPortForDevice(device) == nullptr)
        throw ZelRunTimeException("Unable to get parent xHCI port of tunneled device.\n", TEST_STATUS_ABORT);
    USB3TunnelingCommon().enterU2(fixture);
}

void RunPmLc(USB3TestRun& run)
{
    ConfigureUSB3Exerciser(run.fixture, TEST_DIR_HOST);
    std::array<ExerciserFiles, 2>& files = PmLcFiles();
    USB3Tunneling& fixture = run.fixture;
    // Captures the fixture by reference, which holds because the fixture belongs to the run and
    // both parts finish before this function returns. The same callable serves both parts, so the
    // device and port lookups are repeated for each of them.
    const auto linkState = [&fixture] { EnterU2(fixture); };
    RunUSB3ExerciserPart(fixture, run.guard,
                         {"Part 1 - Delayed Response:", files[0], USB3ExerciserPart::Setups::DfpOnly, true, linkState});
    RunUSB3ExerciserPart(fixture, run.guard,
                         {"Part 2 - No Response:", files[1], USB3ExerciserPart::Setups::Any, false, linkState});
    USB3Log().Info("Test Finished.");
}

void RunPmEntry(USB3TestRun& run)
{
    ConfigureUSB3Exerciser(run.fixture, TEST_DIR_DEVICE);
    VSEParamClass params;
    // No return follows the refusal, so keeping other set-ups away from the script below depends
    // on RefuseUSB3Setup leaving by an exception.
    if (run.setupType() != EX_DEV_UFP1)
        RefuseUSB3Setup(run.setupType());
    // The script run gets the adapter's hop ID under the key "hopID", so the key is part of the
    // agreement with the script and cannot be renamed here alone. The parameters are passed by
    // address and have to live until the run returns.
    params.Add("hopID", usb3fields::kAdapterHopId);
    run.fixture.runExerciserAndValidationScriptUFPNoCM(PmEntryFiles(), &params, RunOnLanes::BothLanes);
    USB3Log().Info("Test Finished.");
}

} // namespace

// The argument order here is VIF, component index, set-up type, whereas the reset tests take the
// set-up type first. With C linkage the symbol does not carry the parameter types, so the linker
// will not notice a caller that mixes the two orders up. There is no usage argument:
// USAGE_EXERCISER is fixed.
extern "C" bool TD_9_015_PENDING_HP_TIMERTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                              std::uint64_t setupType)
{
    return RunUSB3Test(kPendingHp, USB3SetupTypeArgument(setupType), vif, static_cast<std::uint32_t>(componentIndex),
                       USAGE_EXERCISER, RunPendingHp);
}

extern "C" bool TD_9_016_PM_LC_TIMERTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return RunUSB3Test(kPmLc, USB3SetupTypeArgument(setupType), vif, static_cast<std::uint32_t>(componentIndex),
                       USAGE_EXERCISER, RunPmLc);
}

extern "C" bool TD_9_017_PM_ENTRY_TIMERTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return RunUSB3Test(kPmEntry, USB3SetupTypeArgument(setupType), vif, static_cast<std::uint32_t>(componentIndex),
                       USAGE_EXERCISER, RunPmEntry);
}
