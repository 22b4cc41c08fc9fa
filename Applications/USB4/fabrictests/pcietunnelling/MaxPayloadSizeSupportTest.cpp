// TD 11.010: every root or switch port a product's PCIe tunnel brings to the
// host shows the payload size it supports; behind a USB4 version 1 router it
// declares 128 bytes only.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

namespace {

// A version 1 router's PCIe ports support 128-byte payloads only.
constexpr auto REQ_PAYLOAD_128_BYTES = static_cast<EUSB4_Assertions>(2709);
// Device Capabilities: Max Payload Size Supported, 128 << field bytes.
constexpr std::uint32_t kPayloadFieldMask = 0x7;
constexpr unsigned kSmallestPayload = 128;
constexpr unsigned kVersion1PayloadField = 0;

bool VersionOneRouter(const PCIeServices& services)
{
    return services.getUSB4Version() == USB4_VERSION_1_0;
}

void AnnouncePayloadSize(const PCIeServices& services)
{
    if (VersionOneRouter(services))
        PcieLog().Info("Verify Max Payload Size Supported field declares 128B support.  USB4 V1 only.");
}

PortCheckResult CheckPayloadSize(const CheckedPort& port, const PCIeServices& services)
{
    unsigned capabilities = 0;
    getPCIeCapability(port.bus, port.device, port.function, PCIE_DEVICE_CAPABILITIES_INDEX, &capabilities);
    if (capabilities == 0)
        return PortCheckResult::NoAccess;
    const unsigned field = capabilities & kPayloadFieldMask;
    PcieLog().Info("BDF:%u.%u.%u Port type:%u, DeviceID:0x%08X .", port.bus, port.device, port.function,
                   port.portType, port.identity);
    PcieLog().Info("");
    PcieLog().Info("Device Capabilities Max Payload Size Support field: %u ", field);
    PcieLog().Info("Max Payload Size %u bytes", kSmallestPayload << field);
    PcieLog().Info("");
    if (!VersionOneRouter(services))
        return PortCheckResult::Passed;
    const bool smallest = field == kVersion1PayloadField;
    if (smallest) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                        "PCIe port Max Payload Size Support verified to be 0x%0x. Max Payload Size = %u bytes",
                        kVersion1PayloadField, kSmallestPayload);
    } else {
        PcieLog().Error("Invalid Max Payload Size Support field value:%u.  Expected %u (Max PayloadSize 0x%X).  ",
                        field, kVersion1PayloadField, kSmallestPayload);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PAYLOAD_128_BYTES);
    }
    PcieLog().Info("");
    return smallest ? PortCheckResult::Passed : PortCheckResult::Failed;
}

constexpr AdapterLoopTest kMaxPayloadSizeSupportTest{"TD 11.010 Max Payload Size Support Test",
                                                     "TD 11.010",
                                                     "Test aborted due to error.",
                                                     RecordingStart::BeforeGate,
                                                     BackgroundCheckPlace::AfterLoop,
                                                     TEST_STATUS_PASS,
                                                     TEST_STATUS_WARNING,
                                                     false,
                                                     nullptr,
                                                     &AnnouncePayloadSize,
                                                     &CheckPayloadSize};

} // namespace

extern "C" bool TD_11_010_MaxPayloadSizeSupportTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                    std::uint64_t segment, std::uint64_t portIndex,
                                                    std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunAdapterLoopTest(kMaxPayloadSizeSupportTest,
                              ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
