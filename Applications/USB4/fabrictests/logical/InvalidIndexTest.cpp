// TD 4.001: the port under test neither answers nor acts on sideband
// transactions addressed to re-timer index 7; register 9 as read through
// index 0 is the same before and after the index-7 write.
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/SidebandResponseFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/SBAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ZelException.h"

#include <exception>
#include <optional>
#include <vector>

namespace {

// A router does not respond to Addressed RT commands with a non-zero index.
constexpr auto REQ_NO_RESPONSE_TO_NON_ZERO_INDEX = static_cast<EUSB4_Assertions>(41);
// A router clears Pending once it has finished the sideband register access.
constexpr auto REQ_PENDING_CLEARED = static_cast<EUSB4_Assertions>(1373);

constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint8_t kRegisterLength = 4;
constexpr std::uint8_t kInvalidIndex = 7;
constexpr std::uint32_t kWriteData = 0xFFFFFFFF;
// The test number the background check reports its failures under.
constexpr int kBackgroundCheckTest = 41;

void Failure(EUSB4_Assertions requirement, const char* format, unsigned flag)
{
    Log().Write(TEST_STATUS_ERROR, format, flag);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

void AnnounceIndex(const char* format, unsigned index) { Log().Info(format, index); }

// One access at re-timer index 7 and its verdict.
void AccessInvalidIndex(SBAccess& sideband, WnR direction)
{
    std::uint8_t noResponse = 0;
    std::uint8_t resultCode = 0;
    const std::uint32_t result = sideband.read(kMetadataRegister, kRegisterLength, PORT_CAP_TARGET_RETIMER, direction,
                                               &noResponse, &resultCode, kInvalidIndex);
    if (result == SB_ACCESS_FAILED) {
        Log().Write(TEST_STATUS_ERROR, "Sideband Access did not complete successfully. Pending bit is still set.");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PENDING_CLEARED);
    } else if (noResponse != 0) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                    "Verified that PUT did not send a Read Response (Got No Response = %ub).", unsigned(noResponse));
    } else {
        Failure(REQ_NO_RESPONSE_TO_NON_ZERO_INDEX, "PUT responsed to bad Sideband Packet (Got No Response = %ub).",
                noResponse);
    }
}

// The adapter of the partner that faces the port under test.
std::uint8_t PartnerAdapter(bool ufp, Router& rut, Router& partner, ConnectionManager& cm)
{
    const std::vector<std::uint8_t>& adapters =
        cm.getConnectedRouterAdapters((ufp ? partner : rut).m_topologyId.ToHALFormatString().get(), false,
                                      EXERCISER_NO_DELAY);
    if (adapters.empty())
        throw ZelRunTimeException("Did not find any connected adapters.", TEST_STATUS_ABORT);
    return ufp ? adapters.front() : partner.getUpstreamAdapter();
}

void runInvalidIndexTest(LogicalLayer& fixture)
{
    Router* rut = nullptr;
    try {
        rut = &fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    } catch (const std::exception&) {
        throw ZelRunTimeException("Error finding RUT\n", TEST_STATUS_ABORT);
    }
    const bool ufp = isUFPSetupType(fixture.m_setup.m_setupType);
    Router* partner = nullptr;
    try {
        partner = &fixture.m_setup.getRUTPartnerRouter();
    } catch (const std::exception&) {
        throw ZelRunTimeException("Error find RUT partner router.", TEST_STATUS_ABORT);
    }
    const RouteString rutRoute = rut->m_topologyId;
    const RouteString partnerRoute = partner->m_topologyId;
    ConnectionManager cm;
    const std::uint8_t adapter = PartnerAdapter(ufp, *rut, *partner, cm);

    Log().Info("\nTesting Sideband response of %s...", rutRoute.ToHALFormatString().get());
    SBAccess sideband(partnerRoute, adapter);

    const char* kAnnounce = "\nSending the PUT an Addressed RT Transaction to Retimer Index %u...\n";
    AnnounceIndex(kAnnounce, 0);
    const std::uint32_t reference =
        sideband.read(kMetadataRegister, kRegisterLength, PORT_CAP_TARGET_RETIMER, SB_READ, 0, ALLOW_FAIL_NONE);
    Log().Info("Sideband Read Result = 0x%08X", reference);

    AnnounceIndex(kAnnounce, kInvalidIndex);
    AccessInvalidIndex(sideband, SB_READ);

    Log().Info("\nSetting Sideband Write Data to 0x%08X...", kWriteData);
    sideband.setWriteData(kWriteData, 0xFFFFFFFF, 0);
    AnnounceIndex("Sending the PUT an Addressed RT Transaction to Retimer Index %u...\n", kInvalidIndex);
    AccessInvalidIndex(sideband, SB_WRITE);

    AnnounceIndex(kAnnounce, 0);
    const std::uint32_t value =
        sideband.read(kMetadataRegister, kRegisterLength, PORT_CAP_TARGET_RETIMER, SB_READ, 0, ALLOW_FAIL_NONE);
    if (value == reference) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                    "Verified that the contents of Register 9 match what was read in Step 5 (0x%08X)", value);
    } else {
        Log().Write(TEST_STATUS_ERROR,
                    "The contents of Register 9 do not match what was read in Step 5 (Got 0x%08X, Expected 0x%08X "
                    "from Step 5)",
                    value, reference);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_NO_RESPONSE_TO_NON_ZERO_INDEX);
    }
}

const SidebandResponseTestInfo kInvalidIndexTest{"TD 4.001 Invalid Index Test", "TD 4.001", kBackgroundCheckTest};

} // namespace

extern "C" bool TD_4_001_InvalidIndexTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                          std::uint64_t usage)
{
    return RunSidebandTest(kInvalidIndexTest, vif, componentIndex, setupType, usage,
                           [](LogicalLayer& fixture) -> std::optional<std::uint8_t> {
                               runInvalidIndexTest(fixture);
                               return std::nullopt;
                           });
}
