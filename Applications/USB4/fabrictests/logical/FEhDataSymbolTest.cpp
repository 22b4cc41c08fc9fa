// TD 4.002: FEh bytes in sideband data cross the link intact: the port under
// test strips the DLE before each FEh it receives (the write succeeds) and
// puts one before each FEh it sends (the read-back matches).
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/SidebandResponseFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

namespace td_4_002 {

// The transmitter of a response puts a DLE before each FEh data byte.
constexpr auto REQ_RESPONSE_FEH_PRECEDED = static_cast<EUSB4_Assertions>(44);
// The receiver strips the DLE before each FEh data byte.
constexpr auto REQ_RECEIVED_DLE_STRIPPED = static_cast<EUSB4_Assertions>(45);

constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint8_t kRegisterLength = 4;
// Bytes 00h, FEh, 00h, FEh, least significant first.
constexpr std::uint32_t kFEhPattern = 0xFE00FE00;
constexpr int kBackgroundCheckTest = 42;

void CheckWriteResponse(std::uint32_t result, std::uint8_t noResponse, std::uint8_t resultCode)
{
    if (result == SB_ACCESS_FAILED) {
        Log().Write(TEST_STATUS_ERROR, "Sideband Access did not complete successfully. Pending bit is still set.");
    } else if (noResponse == 1) {
        Log().Write(TEST_STATUS_ERROR, "PUT did not send a Write Response (%s = %ub).", "No Response _NR_",
                    unsigned(noResponse));
    } else if (resultCode == 1) {
        Log().Write(TEST_STATUS_ERROR, "PUT sent a Write Response with an error (%s = %ub).", "Result Code _RC_",
                    unsigned(resultCode));
    } else {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that PUT sent a Write Response with no error.");
        return;
    }
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_RECEIVED_DLE_STRIPPED);
}

void RunFEhIteration(SBAccess& sideband, const SidebandTransactionEntry& to)
{
    Log().Info("");
    Log().Info(LogicalLayerHeadingFormat(), "Starting Iteration for %s...", to.label.get());
    FlushOutput(true);
    Log().Info("Sending the PUT a Write Command through the Link Partner...");
    FlushOutput(true);
    sideband.setWriteData(kFEhPattern, 0xFFFFFFFF, 0);
    std::uint8_t noResponse = 0;
    std::uint8_t resultCode = 0;
    const std::uint32_t result = sideband.read(kMetadataRegister, kRegisterLength, to.target, SB_WRITE, &noResponse,
                                               &resultCode, to.retimerIndex);
    Log().Info("");
    Log().Info("Verifying that the PUT sends a Write Response with no error...");
    FlushOutput(true);
    CheckWriteResponse(result, noResponse, resultCode);
    FlushOutput(true);

    Log().Info("");
    Log().Info("Sending the PUT a Read Command through the Link Partner...");
    FlushOutput(true);
    sideband.setWriteData(0, 0xFFFFFFFF, 0);
    const std::uint32_t value =
        sideband.read(kMetadataRegister, kRegisterLength, to.target, SB_READ, to.retimerIndex, ALLOW_FAIL_NONE);
    Log().Info("");
    Log().Info("Verifying that the contents of Register 9 are the same as previously written...");
    FlushOutput(true);
    if (value == kFEhPattern) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                    "Verified that the contents of Register 9 are the same as previously written.");
    } else {
        Log().Write(TEST_STATUS_ERROR,
                    "The contents of Register 9 are not the same as previously written (Expected 0x%08x, got 0x%08x)",
                    kFEhPattern, value);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_RESPONSE_FEH_PRECEDED);
    }
    FlushOutput(true);
}

const SidebandResponseTestInfo kFEhDataSymbolTest{"TD 4.002 FEh Data Symbol Test", "TD 4.002", kBackgroundCheckTest,
                                                  REQ_RECEIVED_DLE_STRIPPED};

} // namespace td_4_002

extern "C" bool TD_4_002_FEhDataSymbolTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                           std::uint64_t usage)
{
    return RunSidebandResponseTest(td_4_002::kFEhDataSymbolTest, vif, componentIndex, setupType, usage,
                                   td_4_002::RunFEhIteration);
}
