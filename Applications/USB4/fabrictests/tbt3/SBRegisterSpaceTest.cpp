// TD 13.1.002: the port of the router under test that faces the TBT3
// compliance device holds the TBT3 sideband registers: register 3 reads the
// bytes "APP ", register 4 "EM  ", and register 10 reads 0.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/core/SBAccess.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"

namespace {

// The router supports the additional TBT3 registers and fields of the sideband register space.
constexpr auto REQ_TBT3_SIDEBAND_REGISTERS = static_cast<EUSB4_Assertions>(2957);
static_assert(REQ_TBT3_SIDEBAND_REGISTERS == USB4AssertionOf("13.2.1.3.1"));

struct Tbt3RegisterRow
{
    std::uint8_t reg;
    std::uint8_t bytes;
    std::uint32_t expected;
    std::uint32_t compared; // the bits compared
    const char* reading;
    const char* passed;
    const char* failed;
};
constexpr Tbt3RegisterRow kTbt3Registers[] = {
    {3, 4, 0x20505041, 0xFFFFFFFF, "Reading Sideband Register 3...",
     "Verified that 0x%08x is stored in Sideband Register 3.",
     "Incorrect Sideband value stored in Sideband Register 3 (Got 0x%08x, Expected 0x%08x)"},
    {4, 4, 0x20204D45, 0xFFFFFFFF, "Reading Sideband Register 4...",
     "Verified that 0x%08x is stored in Sideband Register 4.",
     "Incorrect Sideband value stored in Sideband Register 4 (Got 0x%08x, Expected 0x%08x)"},
    {10, 1, 0x00, 0xFF, "Reading Sideband Register 10...", "Verified that 0x%02x is stored in Sideband Register 10.",
     "Incorrect Sideband value stored in Sideband Register 10 (Got 0x%02x, Expected 0x%02x)"},
};

} // namespace

extern "C" bool TD_13_1_002_SBRegisterSpaceTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType)
{
    return RunTbt3Test("TD 13.1.002 SB Register Space Test", [&] {
        CTBT3LogicalLayer fixture(static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType)), vif,
                                  static_cast<std::uint8_t>(componentIndex), NO_VCONN_THRU);
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, true, false, "TD 13.1.002"};
        fixture.initAnalyzer(USAGE_ANALYZER);
        fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
        testInit(0);
        fixture.initTBT3Test();
        const unsigned char port = fixture.getRUTConnectedPort();
        {
            SBAccess sideband(RouteString(fixture.m_rutTopologyId.get()), port);
            CAppState::Log()->Info("");
            for (const Tbt3RegisterRow& row : kTbt3Registers) {
                CAppState::Log()->Info("%s", row.reading);
                const std::uint32_t value =
                    sideband.read(row.reg, row.bytes, PORT_CAP_TARGET_ROUTER, SB_READ, true) & row.compared;
                if (value == row.expected)
                    Tbt3Passed(row.passed, value);
                else
                    Tbt3Failed(REQ_TBT3_SIDEBAND_REGISTERS, row.failed, value, row.expected);
            }
        }
        fixture.stopAnalyzerAndRunTBT3SidebandCheck("TD 13.1.002");
    });
}
