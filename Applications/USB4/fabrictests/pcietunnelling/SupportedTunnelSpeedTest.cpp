// TD 11.002: a tunnelled PCIe link runs at Gen 1, so every root or switch port
// a product's PCIe tunnel brings to the host declares 2.5 GT/s as its Max
// Link Speed.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/PCIConfigSpace.h"

namespace {

// PCIe Gen 1 behaviour: Max Link Speed 0001b (2.5 GT/s only).
constexpr auto REQ_MAX_LINK_SPEED_GEN1 = static_cast<EUSB4_Assertions>(2697);
constexpr std::uint32_t kMaxLinkSpeedMask = 0xF;
constexpr std::uint32_t kMaxLinkSpeedGen1 = 1;

void AnnounceMaxLinkSpeed(const PCIeServices&)
{
    PcieLog().Info("Verify Max Link Speed is GEN1 in every PCIe down/up stream port.");
}

PortCheckResult CheckMaxLinkSpeed(const CheckedPort& port, const PCIeServices&)
{
    unsigned capabilities = 0;
    getPCIeCapability(port.bus, port.device, port.function, PCIE_LINK_CAPABILITIES_INDEX, &capabilities);
    if (capabilities == 0)
        return PortCheckResult::NoAccess;
    const std::uint32_t speed = capabilities & kMaxLinkSpeedMask;
    if (speed == kMaxLinkSpeedGen1) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "PCIe port Max Link Speed verified, BDF:%u.%u.%u",
                        port.bus, port.device, port.function);
        PcieLog().Info("");
        return PortCheckResult::Passed;
    }
    PcieLog().Info("PCIe port Max Link Speed: 0x%08X in not GEN1 as expected.", speed);
    PcieLog().Info(PCIE_BDF_PORT_TYPE_LINE, port.bus, port.device, port.function, port.portType);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_MAX_LINK_SPEED_GEN1);
    PcieLog().Info("");
    return PortCheckResult::Failed;
}

constexpr AdapterLoopTest kSupportedTunnelSpeedTest{"TD 11.002 Supported Tunnel Speed Test",
                                                    "TD 11.002",
                                                    "Test aborted.",
                                                    RecordingStart::BeforeVif,
                                                    BackgroundCheckPlace::PerAdapter,
                                                    TEST_STATUS_WARNING,
                                                    TEST_STATUS_PASS,
                                                    true,
                                                    nullptr,
                                                    &AnnounceMaxLinkSpeed,
                                                    &CheckMaxLinkSpeed};

} // namespace

extern "C" bool TD_11_002_SupportedTunnelSpeedTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                   std::uint64_t segment, std::uint64_t portIndex,
                                                   std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunAdapterLoopTest(kSupportedTunnelSpeedTest,
                              ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
