// TD 12.012 (version 1 routers) and TD 12.101 (version 2): on every data ring
// the host interface registers hold their defaults and their reserved bits
// read 0, a loop-back transfer works once the test has set Disable ISR
// Auto-Clear, the ring's CL1/CL2 bits and its ring control bits itself, and
// the version's reset (RST, or HRR) completes and brings the defaults back.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/hostinterface/HostInterfaceRegisterChecks.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

namespace {

using namespace hostinterface;

constexpr std::uint32_t kCapabilitiesRegister = 0x39640;
// Bits 23:22 of the capabilities: a Host Interface Version of 40h or above.
constexpr std::uint32_t kVersion2Bits = 0x00C00000;
constexpr std::uint32_t kInterruptControlRegister = 0x39864;
constexpr std::uint32_t kDisableIsrAutoClear = 1u << 17;
constexpr std::uint32_t kCl1EnableRegister = 0x39880;
constexpr std::uint32_t kCl2EnableRegister = 0x39884;
constexpr std::uint32_t kTxControl = 0x19800;
constexpr std::uint32_t kRxControl = 0x29800;
constexpr std::uint32_t kControlStride = 32;
constexpr std::uint32_t kControlBits = 0x70000000;
constexpr std::uint32_t kTxControlSetting = 0x50000000; // E2E 1, no-snoop 0, raw 1
constexpr std::uint32_t kRxControlSetting = 0x70000000; // all three 1
constexpr unsigned kProgrammingPackets = 30;
constexpr std::uint16_t kProgrammingBytes = 256;
constexpr std::chrono::seconds kAfterPackets{1};
constexpr std::chrono::milliseconds kAfterEnumerating{600};

// What tells the two versions' tests apart.
struct ProgrammingInterfaceForm {
    const char* title;
    unsigned majorVersion; // the test runs for this major version (1 also takes 0) and above it for 2
    void (*reset)(const CFormatInfo&, bool);
    void (*defaults)(RingID, RingID);
    void (*reserved)(const CFormatInfo&, RingID, RingID);
    bool hostRouterReset; // HRR: enumerate per iteration, wait for CL0, and leave the path
};

constexpr ProgrammingInterfaceForm kVersion1Form{"TD 12.012 PCIe Programming Interface Test (Ver. 1 Routers Only)", 1,
                                                  resetHostInterfaceByRSTBit, verifyHostInterfaceDefaultsV1,
                                                  verifyHostInterfaceReservedBitsV1, false};
constexpr ProgrammingInterfaceForm kVersion2Form{"TD 12.101 PCIe Programming Interface Test  (Ver. 2 Routers Only)", 2,
                                                  resetHostRouterByHRRBit, verifyHostInterfaceDefaultsV2,
                                                  verifyHostInterfaceReservedBitsV2, true};

void WaitForCl0()
{
    HiLog().Info("Waiting %u ms after HRR for CL0...", unsigned(ConnectionManager::TRANSITION_TO_CL0));
    FlushOutput(true);
    HostInterfaceWait(std::chrono::milliseconds(ConnectionManager::TRANSITION_TO_CL0));
}

void EnumerateAgain(SETUP_TYPE type, LoopbackTopology& topology)
{
    enumerateSetup(type, topology.rutRoute, topology.partnerRoute, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   static_cast<EUSB4Version>(3), static_cast<DisableTimeSyncDuringEnumeration>(0));
    HostInterfaceWait(kAfterEnumerating);
    HALClearAndAckRxRing();
}

void SetRingRegisters(std::uint16_t ring)
{
    ZelLogger& log = HiLog();
    const auto announce = [&](const CFormattedString& line) {
        log.Info("%s", line.Text());
        FlushOutput(true);
    };
    log.Info("");
    announce(CFormattedString("Setting related Host Interface Registers..."));
    announce(CFormattedString("Setting %s = 1b...", "Disable ISR Auto-Clear"));
    HALWriteHostInterfaceRegister(kInterruptControlRegister,
                                  HALReadHostInterfaceRegister(kInterruptControlRegister) | kDisableIsrAutoClear,
                                  kDisableIsrAutoClear);
    for (const auto& [name, offset] : {std::pair{"Host Interface CL1 Enable bits", kCl1EnableRegister},
                                       std::pair{"Host Interface CL2 Enable bits", kCl2EnableRegister}}) {
        announce(CFormattedString("Setting %s:Ring %u bit = 1b...", name, unsigned(ring)));
        HALWriteHostInterfaceRegister(offset, 1u << ring, 0xFFFFFFFF);
    }
    log.Info("");
    announce(CFormattedString("Transmit Ring %u: Setting %s = 1, %s = 0, and %s = 1...", unsigned(ring),
                              "E2E Flow Control Enable", "No-snoop flag _NS_", "Raw Mode _RAW_"));
    const std::uint32_t tx = kTxControl + kControlStride * ring;
    HALWriteHostInterfaceRegister(tx, (HALReadHostInterfaceRegister(tx) & ~kControlBits) | kTxControlSetting,
                                  kControlBits);
    announce(CFormattedString("Receive Ring %u: Setting %s = 1, %s = 1, and %s = 1...", unsigned(ring),
                              "E2E Flow Control Enable", "No-snoop flag _NS_", "Raw Mode _RAW_"));
    const std::uint32_t rx = kRxControl + kControlStride * ring;
    HALWriteHostInterfaceRegister(rx, HALReadHostInterfaceRegister(rx) | kRxControlSetting, kControlBits);
}

void CheckPacketsBack(std::uint16_t ring)
{
    ZelLogger& log = HiLog();
    log.Info("Verifying that all Packets transmitted were received correctly on Receive Ring %u...", unsigned(ring));
    FlushOutput(true);
    bool received = false;
    HALCheckIfTunneledPacketReceived(&received, ring, true);
    if (!received)
        log.Write(TEST_STATUS_FAIL, "Ring %u: Data transmitted in the loopback tranfser was not received back.",
                  unsigned(ring));
    if (!compareSentAndReceiveData(ring, kProgrammingBytes, PATTERN_DWORDS))
        log.Write(TEST_STATUS_FAIL, "Ring %u: Data sent is not in the correct order.", unsigned(ring));
    else if (received)
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that all Packets were received correctly on Ring %u.",
                  unsigned(ring));
    FlushOutput(true);
}

void RunProgrammingIteration(SETUP_TYPE type, const ProgrammingInterfaceForm& form, LoopbackTopology& topology,
                             std::uint16_t n)
{
    ZelLogger& log = HiLog();
    const RingID tx{RingID::TRANSMIT, n};
    const RingID rx{RingID::RECEIVE, n};
    log.Info("");
    log.Info("==============================================");
    log.Info("Starting Iteration with Transmit Ring %u, Receive Ring %u", unsigned(n), unsigned(n));
    log.Info("==============================================");
    FlushOutput(true);
    form.defaults(tx, rx);
    form.reserved(GoodCheckFormat(), tx, rx);
    if (form.hostRouterReset) {
        log.Info("");
        EnumerateAgain(type, topology);
    }
    log.Info("");
    LoopbackPath path(topology, type, n, n);
    path.setUp("Setting up loopback path...");
    log.Info("");
    SetRingRegisters(n);
    log.Info("Configuring TX ring %u, RX ring %u:", unsigned(n), unsigned(n));
    log.Info("Raw Mode = %u, E2E Flow Control Enabled", 1u);
    FlushOutput(true);
    ProgramRings(n, n, true, true, n, false, false);
    log.Info("");
    log.Info("Initiating %u %u-byte loopback Transfers on Transmit Ring %u...", kProgrammingPackets,
             unsigned(kProgrammingBytes), unsigned(n));
    FlushOutput(true);
    for (unsigned i = 0; i < kProgrammingPackets; ++i) {
        log.DoWritePrintOnly(0, ". ");
        FlushOutput(true);
        SendTransfer(n, kProgrammingBytes, true, false);
    }
    log.DoWritePrintOnly(0, "\n");
    log.Info("");
    log.Info("Waiting 1 second...");
    FlushOutput(true);
    HostInterfaceWait(kAfterPackets);
    CheckPacketsBack(n);
    form.reset(GoodCheckFormat(), true);
    // After a host router reset the path is gone with the router's state: nothing to tear down.
    if (form.hostRouterReset)
        path.release();
    form.defaults(tx, rx);
    HALDisableRing(tx);
    HALDisableRing(rx);
    ProgramRings(n, n, true, true, n, false, false);
    if (form.hostRouterReset) {
        WaitForCl0();
        return;
    }
    path.tearDown();
}

bool RunProgrammingInterfaceTest(std::uint64_t setupType, const ProgrammingInterfaceForm& form)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunHostInterfaceTest(form.title, [&] {
        ZelLogger& log = HiLog();
        testInit(0);
        resetRUT(type, RESET_HOST_PORTS);
        const bool version2Interface = (HALReadHostInterfaceRegister(kCapabilitiesRegister) & kVersion2Bits) != 0;
        if (version2Interface == form.hostRouterReset) {
            form.reset(GoodCheckFormat(), false);
            if (form.hostRouterReset)
                WaitForCl0();
        }
        LoopbackTopology topology;
        EnumerateAgain(type, topology);
        log.Info("Getting relevant UUT connected adapters...");
        FlushOutput(true);
        topology.lane =
            ConnectionManager::getConnectedRouterPort(topology.rutRoute, false, 1, EXERCISER_NO_DELAY, nullptr);
        ConfigureLoopbackLink(type, topology.rutRoute, topology.partnerRoute,
                              getCableSupport(topology.rutRoute, topology.lane));
        topology.hostInterface = getHIAdapter(topology.rutRoute.get());
        const std::array<std::uint8_t, 2> version = ConnectionManager::getRouterUSB4Version(topology.rutRoute);
        const bool runs = form.majorVersion == 1 ? version[0] <= 1 : version[0] >= 2;
        if (!runs) {
            log.Info(form.majorVersion == 1
                         ? "UUT is a Ver. %u.%u Router. This test is only run on Ver. 1 Routers. Skipping Test..."
                         : "UUT is a Ver. %u.%u Router. This test is only run on Ver. 2 Routers. Skipping Test...",
                     unsigned(version[0]), unsigned(version[1]));
            return;
        }
        HALGetTotalPaths(&topology.totalPaths);
        // A count of 0 leaves no data ring to test.
        for (std::uint16_t n = 1; n < topology.totalPaths; ++n)
            RunProgrammingIteration(type, form, topology, n);
    });
}

} // namespace

extern "C" bool TD_12_012_PcieProgrammingInterfaceTest(std::uint64_t setupType)
{
    return RunProgrammingInterfaceTest(setupType, kVersion1Form);
}

extern "C" bool TD_12_101_PcieProgrammingInterfaceTest(std::uint64_t setupType)
{
    return RunProgrammingInterfaceTest(setupType, kVersion2Form);
}
