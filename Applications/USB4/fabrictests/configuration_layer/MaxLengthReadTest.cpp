// TD 6.009: the router under test answers the largest reads it must answer in
// one piece (27 dwords of its router space, 20 of each USB4 port capability)
// with a Read Response whose Read Size is the request's and whose Read Data is
// that many dwords long.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

#include <array>

namespace td6_009 {

constexpr auto REQ_READ_SIZE_ECHOED = static_cast<EUSB4_Assertions>(819);  // 6.4.2.4.3
constexpr auto REQ_READ_DATA_LENGTH = static_cast<EUSB4_Assertions>(825);  // 6.4.2.4.9
constexpr auto REQ_LONG_READ_ANSWERED = static_cast<EUSB4_Assertions>(885); // 6.4.3.3.14

constexpr std::uint32_t kPattern = 0xDEADBEEF;
constexpr unsigned char kBufferBytes = 240;
constexpr unsigned char kRouterReadDwords = 27;
constexpr unsigned char kPortReadDwords = 20;

// One read of the largest size and its three checks; all three run whatever the first finds.
void MaxLengthRead(const CSafeString& rut, const char* space, std::uint8_t adapter, unsigned short offset,
                   unsigned char size)
{
    std::array<std::uint32_t, kBufferBytes / 4> buffer;
    buffer.fill(kPattern);
    ConfigLog().Info("Sending a Read Request to %s Configuration Space with Read Size = %u...", space, unsigned(size));
    EUSB4EventCode code = NO_ERROR;
    unsigned char returned = 0;
    HALReadRegistersFromUSB4ConfigurationSpace(rut.get(), adapter, space, offset, size, buffer.data(), kBufferBytes,
                                               &code, &returned, false);
    ConfigLog().Info("Verifying that UUT sent a Read Response...");
    if (code == NO_ERROR)
        LogPass("Verified Read Response receieved.");
    else
        LogRequirementFailure(REQ_LONG_READ_ANSWERED, "Read Response not received: %s",
                              CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
    ConfigLog().Info("Verifying that the Read Size field in the Read Response is the same as in the Read Request...");
    if (returned == size)
        LogPass("Verified that the Read Size field in the Read response is the same as in the Read Request (Response "
                "Size = %u).",
                unsigned(returned));
    else
        LogRequirementFailure(REQ_READ_SIZE_ECHOED,
                              "The Read Size field in the Read Response is not the same as in the Read Request (Response "
                              "Size = %u, Request Size = %u).",
                              unsigned(returned), unsigned(size));
    ConfigLog().Info("Verifying that Read Data in Read Response is Read Size (%u) DWs in length...", unsigned(size));
    unsigned length = 0;
    while (length < size && buffer[length] != kPattern)
        ++length;
    if (length == size)
        LogPass("Verified that Read Data in Read Response is Read Size (%u) DWs in length.", unsigned(size));
    else
        LogRequirementFailure(REQ_READ_DATA_LENGTH, "Read Data in Read Response is not Read Size DW in length (Got %u DWs, expected %u).",
                              length, unsigned(size));
    FlushOutput(true);
}

void RunMaxLengthReadTest(AnalyzerFrame& frame)
{
    testInit(0);
    frame.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, true);
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    CSafeString rut;
    CSafeString partner;
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    const SetupAdapter::TargetLinkSpeed speed = frame.usage == ANALYZER_BETWEEN_UNITS
                                                    ? frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY)
                                                    : SetupAdapter::TARGET_SPEED_MAX_GEN;
    configureLinkSpeedAndWidth(frame.setupType, rut, partner, speed, SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_WIDTH_X2);
    LogBanner("Running Test on Router Configuration Space Basic Attributes...");
    MaxLengthRead(rut, "DEVICE", 0, 0, kRouterReadDwords);
    ConfigLog().Info("");
    std::vector<std::uint8_t> primaries;
    getPrimaryAdapters(rut.get(), primaries, true);
    for (const std::uint8_t adapter : primaries) {
        LogBanner(CFormattedString("Running Test on USB4 Port Capability Space in Lane 0 Adapter %u...", unsigned(adapter))
                      .Text());
        const unsigned char capability = findCapabilityPointer(rut.get(), adapter, USB4_PORT_CAPABILITY);
        MaxLengthRead(rut, "PORT", adapter, capability, kPortReadDwords);
    }
    frame.stopAnalyzer();
}

} // namespace td6_009

extern "C" bool TD_6_009_MaxLengthReadTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.009 Max Length Read Test", "TD 6.009"}, setupType, usage, &td6_009::RunMaxLengthReadTest);
}
