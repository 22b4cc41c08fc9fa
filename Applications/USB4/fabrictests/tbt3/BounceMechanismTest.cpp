// TD 13.1.001: over an active cable, the port under test writes and reads
// sideband register 9 of the cable re-timer next to its link partner (Bounce
// and ReturnBounce) and of the one next to itself (Bounce), each answering
// and returning what was written.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/core/SBAccess.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"

namespace {

constexpr EUSB4_Assertions REQ_BOUNCE_SUPPORTED = USB4AssertionOf("13.2.1.2.2.1.1");
constexpr EUSB4_Assertions REQ_BOUNCE_TO_PARTNER_RETIMER = USB4AssertionOf("13.2.1.2.2.1.2");

constexpr std::uint8_t kBounceRegister = 9;
constexpr std::uint8_t kBounceRegisterBytes = 4;
constexpr std::uint32_t kBounceWriteData = 0xFFFFFFFF;

// One part of the test: the re-timer a target reaches, as the messages name it.
struct BouncePart
{
    const char* heading;
    USB4_PORT_CAP_TARGET target;
    const char* whose; // "Link Partner" or "UUT"
    EUSB4_Assertions requirement;
};
constexpr BouncePart kBounceParts[] = {
    {"Starting Part 1 - Link Partner", PORT_CAP_TARGET_FAR_END_CABLE_RETIMER, "Link Partner",
     REQ_BOUNCE_TO_PARTNER_RETIMER},
    {"Starting Part 2 - Adjacent Re-Timer", PORT_CAP_TARGET_NEAR_END_CABLE_RETIMER, "UUT", REQ_BOUNCE_SUPPORTED},
};

void LogPendingStillSet()
{
    CAppState::Log()->Write(TEST_STATUS_ERROR, "Sideband Access did not complete successfully. Pending bit is still set.");
    FlushOutput(true);
}

void RunBounceCheck(SBAccess& sideband, const BouncePart& part)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("Sending a Write Command (with Write Data 0x%08x) to the Re-timer adjacent to the %s...",
             kBounceWriteData, part.whose);
    sideband.setWriteData(kBounceWriteData, 0xFFFFFFFF, 0);
    std::uint8_t noResponse = 0;
    std::uint8_t resultCode = 0;
    if (sideband.read(kBounceRegister, kBounceRegisterBytes, part.target, SB_WRITE, &noResponse, &resultCode, 0) ==
        SB_ACCESS_FAILED) {
        LogPendingStillSet();
    } else {
        log.Info("Verifying that a Write Response was received...");
        if (noResponse == 1)
            Tbt3Failed(part.requirement, "A Write Response was not received.");
        else
            Tbt3Passed("Verified that a Write Response was received.");
    }

    log.Info("Sending a Read Command to the Re-timer adjacent to the %s...", part.whose);
    noResponse = 0;
    resultCode = 0;
    const std::uint32_t value =
        sideband.read(kBounceRegister, kBounceRegisterBytes, part.target, SB_READ, &noResponse, &resultCode, 0);
    if (value == SB_ACCESS_FAILED) {
        LogPendingStillSet();
        return;
    }
    if (noResponse == 1) {
        Tbt3Failed(part.requirement, "A Read Response was not received.");
        return;
    }
    Tbt3Passed("Verified that a Read Response was received.");
    if (value == kBounceWriteData)
        Tbt3Passed("Verified that the data in the Read Response is the same as what was written (0x%08x)", value);
    else
        Tbt3Failed(part.requirement, "The data in the Read Response is not the same as written (Got 0x%08x, Expected 0x%08x)",
                   value, kBounceWriteData);
}

} // namespace

extern "C" bool TD_13_1_001_BounceMechanismTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType)
{
    return RunTbt3Test("TD 13.1.001 Bounce Mechanism Test", [&] {
        CTBT3LogicalLayer fixture(static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType)), vif,
                                  static_cast<std::uint8_t>(componentIndex), VCONN_THRU);
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, true, false, "TD 13.1.001"};
        showMessageWindow("Connect an active cable with retimers between the UUT and the Compliance Device",
                          "Continue");
        fixture.initAnalyzer(USAGE_ANALYZER);
        fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
        testInit(0);
        fixture.initTBT3Test();
        const unsigned char port = fixture.getRUTConnectedPort();
        {
            SBAccess sideband(RouteString(fixture.m_rutTopologyId.get()), port);
            for (const BouncePart& part : kBounceParts) {
                LogTbt3PartHeading(part.heading);
                RunBounceCheck(sideband, part);
            }
        }
        fixture.stopAnalyzerAndRunTBT3SidebandCheck("TD 13.1.001");
    });
}
