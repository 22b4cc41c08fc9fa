// TD 5.103: a lane adapter's Total Buffers stays the same when its Gen 4 link turns asymmetric,
// three transmitters or three receivers on the router under test's side, and back.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/transport/AnalyzerSteps.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "procedures/internal/LinkFields.h"

#include <array>

namespace td_5_103 {

constexpr auto REQ_TOTAL_BUFFERS_CONSTANT = static_cast<EUSB4_Assertions>(721); // 5.3.2.1.1.8

constexpr const char* kShortName = "TD 5.103";
constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
constexpr unsigned short kAdpCs4 = 4;
constexpr std::uint32_t kTotalBuffersMask = 0x3FF00000;
constexpr unsigned kTotalBuffersShift = 20;

std::uint32_t ReadRouterDword(const char* route, std::uint8_t adapter, const char* space, unsigned short dword)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, dword, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

std::uint8_t UpstreamAdapter(const char* route)
{
    return static_cast<std::uint8_t>(
        linkfields::kUpstreamAdapter.get(ReadRouterDword(route, 0, "DEVICE", linkfields::ROUTER_CS_1)));
}

// What a router offers the test.
struct Capabilities {
    std::array<std::uint8_t, 2> version{};
    bool gen4 = false;
    bool threeTx = false;
    bool threeRx = false;

    static Capabilities Of(const CSafeString& route, std::uint8_t adapter)
    {
        Capabilities c;
        c.version = ConnectionManager::getRouterUSB4Version(route);
        c.gen4 = isLinkSpeedSupported(route.get(), adapter, SetupAdapter::SUPPORTED_SPEED_GEN4);
        c.threeTx = isAsymmetricLinkWidthSupported(route.get(), adapter, SetupAdapter::SUPPORTED_ASYMMETRIC_3TX);
        c.threeRx = isAsymmetricLinkWidthSupported(route.get(), adapter, SetupAdapter::SUPPORTED_ASYMMETRIC_3RX);
        return c;
    }
};

const char* Does(bool supported) { return supported ? "does" : "does NOT"; }

std::uint32_t TotalBuffers(const TransportAnalyzerRun& run, std::uint8_t port)
{
    ConfigLog().Info("\nReading the Total Buffers field from the PUT...");
    return (ReadRouterDword(run.rut.get(), port, "PORT", kAdpCs4) & kTotalBuffersMask) >> kTotalBuffersShift;
}

// One asymmetric width: the transition, the field compared with the symmetric value, and back.
void CheckAsymmetric(const TransportAnalyzerRun& run, const CSafeString& compliant, std::uint8_t port,
                     std::uint32_t symmetric, SetupAdapter::TargetAsymmetricLink target, const char* lanes)
{
    ZelLogger& log = ConfigLog();
    if (!configureAsymmetricLink(run.setup, run.rut.get(), compliant.get(), target))
        log.Write(TEST_STATUS_FAIL, "Transition to Asymmetric Link with %s Failed", lanes);
    const std::uint32_t asymmetric = TotalBuffers(run, port);
    log.Write(TEST_STATUS_PASS, "Asymmetric with %s Total Buffers: 0x%x (%u)", lanes, asymmetric, asymmetric);
    FlushOutput(true);
    if (asymmetric == symmetric)
        LogPass("Verified that the Total Buffers field remained the same while transitioning to an Asymmetric Link "
                "with %s.",
                lanes);
    else
        LogRequirementFailure(REQ_TOTAL_BUFFERS_CONSTANT,
                              "The Total Buffers field changed while transitioning to an Asymmetric Link with %s.\n"
                              "Symmetric Total Buffers: 0x%x (%u)\nAsymmetric Total Buffers: 0x%x (%u)",
                              lanes, symmetric, symmetric, asymmetric, asymmetric);
    FlushOutput(true);
    configureAsymmetricLink(run.setup, run.rut.get(), compliant.get(), SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC);
}

void SkipAsymmetric(bool rutSupports, bool partnerSupports, const char* rutLanes, const char* partnerLanes,
                    const char* steps)
{
    ZelLogger& log = ConfigLog();
    log.Write(TEST_STATUS_PASS,
              "\nUUT %s support Asymmetric Links with %s, while the Compliant Router %s support Asymmetric Links "
              "with %s.",
              Does(rutSupports), rutLanes, Does(partnerSupports), partnerLanes);
    log.Write(TEST_STATUS_PASS,
              "Transitioning PUT to a Gen 4 Asymmetric - %s Link is not supported. Skipping Asymmetric - %s steps...",
              steps, steps);
    FlushOutput(true);
}

// False when the test ends early; `speed` the first target speed of the link configuration.
bool Applicable(TransportAnalyzerRun& run, const CSafeString& compliant, const Capabilities& rut,
                std::uint8_t compliantAdapter, Capabilities& partner, SetupAdapter::TargetLinkSpeed& speed,
                bool& skipLine)
{
    ZelLogger& log = ConfigLog();
    const char* partnerWord = run.setup == AN_DEV_UFP1 ? "KG Host" : "Compliance Device";
    if (rut.version[0] <= 1) {
        log.Write(TEST_STATUS_PASS,
                  "\nUUT is Version %u.%u Router. Test is only performed if a Router supports Version 2.0 of the USB4 "
                  "Specification.",
                  unsigned(rut.version[0]), unsigned(rut.version[1]));
        return false;
    }
    if (!rut.gen4) {
        log.Write(TEST_STATUS_PASS, "\nUUT does not support Gen 4 speed, thus test is not applicable.");
        return false;
    }
    if (!rut.threeTx && !rut.threeRx) {
        log.Write(TEST_STATUS_PASS, "\nUUT does not support Asymmetric Links, thus test is not applicable.");
        return false;
    }
    partner = Capabilities::Of(compliant, compliantAdapter);
    if (partner.version[0] <= 1) {
        log.Write(TEST_STATUS_ABORT,
                  "\nCompliant Router is a Version %u.%u Router. Please connect a %s that supports Version 2.0 of the "
                  "USB4 Specification.",
                  unsigned(partner.version[0]), unsigned(partner.version[1]), partnerWord);
        return false;
    }
    const bool hub = run.setup == AN_HUB_UFP2 || run.setup == AN_HUB_DFP1;
    if (hub) {
        const std::array<std::uint8_t, 2> host = ConnectionManager::getRouterUSB4Version(CSafeString(kHostRoute));
        if (host[0] <= 1) {
            log.Write(TEST_STATUS_ABORT,
                      "\nHost Router is a Version %u.%u. Router. Please connect a KG Host that supports Version 2.0 of "
                      "the USB4 Specification.",
                      unsigned(host[0]), unsigned(host[1]));
            return false;
        }
    }
    if (!partner.gen4) {
        log.Write(TEST_STATUS_ABORT,
                  "\nCompliant Router does not support Gen 4 Speed. Please connect a %s that supports Gen 4 speed.",
                  hub ? "Compliance Device" : partnerWord);
        return false;
    }
    if (rut.threeTx && rut.threeRx && !partner.threeTx && !partner.threeRx) {
        log.Write(TEST_STATUS_ABORT,
                  "\nUUT %s support Asymmetric Links with 3 Transmitters and %s support Asymmetric Links with 3 "
                  "Receivers.\nCompliant Router %s support Asymmetric Links with 3 Receivers and %s support Asymmetric "
                  "Links with 3 Transmitters.\nCompliant Router does not support any valid test conditions. Connect a "
                  "compliant router that supports the needed Asymmetric Links.",
                  "does", "does", "does NOT", "does NOT");
        return false;
    }
    speed = SetupAdapter::TARGET_SPEED_MAX_GEN;
    if (run.usage != ANALYZER_BETWEEN_UNITS)
        return true;
    skipLine = false;
    if (run.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) <= SetupAdapter::TARGET_SPEED_GEN3 + 1) {
        log.Write(TEST_STATUS_ABORT, "\nAnalyzer does not support Gen 4 speed. This test requires running at Gen 4 "
                                     "Speed.");
        return false;
    }
    if (!run.analyzer.getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY)) {
        log.Write(TEST_STATUS_ABORT, "\nAnalyzer does not support Asymmetric Links. This test configures Asymmetric "
                                     "Links.");
        return false;
    }
    speed = run.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY);
    return true;
}

void Run(TransportAnalyzerRun& run)
{
    ZelLogger& log = ConfigLog();
    StartTransportAnalyzer(run, AnalyzersManager::RECORDING_FILE_1_LANE, false);
    HALClearAndAckRxRing();
    log.Write(TEST_STATUS_PASS, "");
    resetRUT(run.setup, RESET_HOST_PORTS);
    HALClearAndAckRxRing();
    log.Write(TEST_STATUS_PASS, "");
    enumerateSetup(run.setup, run.rut, run.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    const bool dfp = isDFPSetupType(run.setup);
    const CSafeString compliant = dfp ? run.partner : CSafeString(kHostRoute);
    const std::uint8_t port = dfp ? ConnectionManager::getConnectedRouterPort(run.rut, false, 1, EXERCISER_NO_DELAY,
                                                                              nullptr)
                                  : UpstreamAdapter(run.rut.get());
    const std::uint8_t compliantAdapter =
        dfp ? UpstreamAdapter(compliant.get())
            : ConnectionManager::getConnectedRouterPort(CSafeString(kHostRoute), false, 1, EXERCISER_NO_DELAY, nullptr);
    const Capabilities rut = Capabilities::Of(run.rut, port);
    SetupAdapter::TargetLinkSpeed speed = SetupAdapter::TARGET_SPEED_MAX_GEN;
    bool skipLine = true;
    Capabilities partner;
    if (!Applicable(run, compliant, rut, compliantAdapter, partner, speed, skipLine)) {
        if (skipLine)
            log.Info("Skipping test...");
        FlushOutput(true);
        return;
    }
    configureLinkSpeedAndWidth(run.setup, run.rut, run.partner, speed, SetupAdapter::TARGET_SPEED_GEN4,
                               SetupAdapter::TARGET_WIDTH_X2);
    const std::uint32_t symmetric = TotalBuffers(run, port);
    log.Write(TEST_STATUS_PASS, "Symmetric Total Buffers: 0x%x (%u)", symmetric, symmetric);
    FlushOutput(true);
    if (rut.threeTx && partner.threeRx)
        CheckAsymmetric(run, compliant, port, symmetric, SetupAdapter::TARGET_ASYMMETRIC_3TX, "3 Transmitters");
    else
        SkipAsymmetric(rut.threeTx, partner.threeRx, "3 Transmitters", "3 Receivers", "3 Transmitters");
    if (rut.threeRx && partner.threeTx)
        CheckAsymmetric(run, compliant, port, symmetric, SetupAdapter::TARGET_ASYMMETRIC_3RX, "3 Receivers");
    else
        SkipAsymmetric(rut.threeRx, partner.threeTx, "3 Receivers", "3 Transmitters", "3 Receivers");
    StopTransportAnalyzer(run);
}

} // namespace td_5_103

extern "C" bool TD_5_103_ConstantTotalBuffersTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunTransportAnalyzerTest("TD 5.103 Constant Total Buffers Test", td_5_103::kShortName, setupType, usage,
                                    &td_5_103::Run);
}
