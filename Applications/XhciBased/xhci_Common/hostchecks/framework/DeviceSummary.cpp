// The Device Summary: the host controller, where the device hangs, its
// descriptors in readable form, the interface classes of every configuration
// and the speeds its BOS declares.
#include "hostchecks/framework/DeviceFrameworkTests.h"
#include "hostchecks/framework/DeviceSummary.h"

#include "buskit/UsbDescriptors.h"
#include "buskit/VendorList.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/checks/ClassCodeLookupTable.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "internal/DeviceDescriptorRead.h"

#include <array>
#include <cstring>
#include <exception>

namespace {

constexpr std::size_t kVendorNameLength = 1000;
constexpr std::uint16_t kUsb3 = 0x0300;
constexpr std::uint16_t kUsb2 = 0x0200;
constexpr unsigned kUsb2PowerUnitMa = 2;
constexpr unsigned kUsb3PowerUnitMa = 8;
constexpr std::uint8_t kSelfPowered = 1u << 6;
constexpr std::uint8_t kRemoteWakeup = 1u << 5;
constexpr std::uint8_t kDeviceSummaryReservedClass = 0x00;
constexpr std::uint8_t kVendorClass = 0xFF;
constexpr std::uint8_t kSuperSpeedCapability = 3;
const char* const kClassCodeFile = "norvane-interfaceclasscodes.cod";

// wSpeedsSupported bits, fastest first, with the bFunctionalitySupport value at or above which each is full.
struct SpeedLine {
    unsigned bit;
    const char* format;
};
constexpr std::array<SpeedLine, 4> kSpeedLines = {{
    {3, "  Device Supports %sSuper Speed."},
    {2, "  Device Supports %sHigh Speed."},
    {1, "  Device Supports %sFull Speed."},
    {0, "  Device Supports %sLow Speed."},
}};

struct Block {
    void* data = nullptr;
    ~Block() { CMemWrapper::ReleaseMemory(data); }
};

// The hub part of a summary: the port table and power totals it builds, or none for a device.
struct HubPart {
    std::uint16_t bcdUSB = 0;
    ZEL_USB_20_HUB_DESCRIPTOR descriptor{};
    std::vector<SummaryPort> ports;
    std::uint8_t portCount = 0;
    bool powerFailure = false;
    std::uint16_t allTotal = 0;
    std::uint16_t embeddedTotal = 0;
};

HubPart SummarizeHub(CXhciHelper& helper, ZelLogger& log, std::uint16_t bcdUSB)
{
    HubPart part;
    part.bcdUSB = bcdUSB;
    ZEL_USB_20_HUB_DESCRIPTOR& descriptor = part.descriptor;
    if (bcdUSB >= kUsb3) {
        ZEL_USB_30_HUB_DESCRIPTOR ss{};
        if (framework::Failed(ZelCommon_GetUsb3HubDescriptor(ss, helper.GetDevice(), 0)))
            log.Write(TEST_STATUS_ABORT, "GET_DESCRIPTOR(SS Hub) failed.");
        std::memcpy(&descriptor, &ss, sizeof ss);
    } else if (framework::Failed(ZelCommon_GetUsb2HubDescriptor(descriptor, helper.GetDevice()))) {
        log.Write(TEST_STATUS_ABORT, "GET_DESCRIPTOR(USB 2 Hub) failed.");
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&descriptor);
    LogHubCharacteristics(bcdUSB, bytes);
    SummaryHubPortPower(helper, bcdUSB, bytes, part.ports, part.portCount, part.powerFailure, part.allTotal,
                        part.embeddedTotal);
    return part;
}

// The ports of a summarized hub, and the summaries of the devices on its internal ports.
void SummarizePorts(CXhciHelper& helper, ZelLogger& log, const HubPart& part)
{
    CXhciDevice* hub = helper.GetDevice();
    const RemovableBitmap removable = RemovableOf(part.bcdUSB, reinterpret_cast<const std::uint8_t*>(&part.descriptor));
    for (unsigned n = 1; n <= part.portCount; ++n) {
        const SummaryPort& port = part.ports[n];
        if (port.embedded) {
            log.Write(TEST_STATUS_PASS, "  --------------- INTERNAL PORT %u (device attached) ---------------\n", n);
            helper.SetDevice(port.device);
            SummarizeDevice();
            helper.SetDevice(hub);
        } else if (BitNumberSet(static_cast<std::uint8_t>(n), removable.bytes, removable.length)) {
            log.Write(TEST_STATUS_PASS, "  --------------- INTERNAL PORT %u ---------------\n", n);
        } else if (port.device != nullptr) {
            log.Write(TEST_STATUS_PASS, "  --------------- EXTERNAL PORT %u (device attached) ---------------\n", n);
        } else {
            log.Write(TEST_STATUS_PASS, "  --------------- EXTERNAL PORT %u ---------------\n", n);
        }
    }
    if (part.powerFailure)
        log.Write(TEST_STATUS_PASS, "ONE OR MORE OF THE ATTACHED DEVICES FAILED TO RETURN THE CORRECT POWER.  THE "
                                    "FOLLOWING TOTALS MAY BE IN ERROR.");
    log.Write(TEST_STATUS_PASS, "  AGGREGATE MAX POWER (all devices) : %umA\n", part.allTotal);
    log.Write(TEST_STATUS_PASS, "  AGGREGATE MAX POWER (embedded devices only) : %umA\n", part.embeddedTotal);
}

void SummarizeConfigurations(CXhciHelper& helper, ZelLogger& log, const ZEL_USB_DEVICE_DESCRIPTOR& device)
{
    const unsigned unit = device.bcdUSB >= kUsb3 ? kUsb3PowerUnitMa : kUsb2PowerUnitMa;
    const CClassCodeLookupTable classes(kClassCodeFile);
    for (unsigned index = 0; index < device.bNumConfigurations; ++index) {
        Block block;
        ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration = nullptr;
        const RETURN_CODE read = helper.GetFullConfigDescriptor(static_cast<unsigned char>(index), &configuration);
        block.data = configuration;
        if (ReturnCodeFailed(read) || configuration == nullptr) {
            log.Write(TEST_STATUS_WARNING, "GET_DESCRIPTOR(config, %u) failed. (Status = 0x%08X)", index, read);
            continue;
        }
        log.Write(TEST_STATUS_PASS, "    Got configuration descriptor for config index : %u\n", index);
        log.Write(TEST_STATUS_PASS, "      Full length of configuration descriptor is %d bytes\n",
                  configuration->wTotalLength);
        log.Write(TEST_STATUS_PASS, "      Max Power : %umA\n", configuration->bMaxPower * unit);
        log.Write(TEST_STATUS_PASS, "      Self-powered : %s\n",
                  (configuration->bmAttributes & kSelfPowered) != 0 ? "Yes" : "No");
        log.Write(TEST_STATUS_PASS, "      Remote Wakeup : %s\n",
                  (configuration->bmAttributes & kRemoteWakeup) != 0 ? "Yes" : "No");
        if (configuration->bNumInterfaces != 0)
            log.Write(TEST_STATUS_PASS, "      Number of interfaces device supports : %d\n",
                      configuration->bNumInterfaces);
        else
            log.Write(TEST_STATUS_ABORT, "Device does not have any interfaces.");
        std::uint16_t remaining = configuration->wTotalLength;
        void* at = configuration;
        while ((at = ZelHelper_FindDescriptorType(usb_desc_type::Interface, at, &remaining)) != nullptr) {
            const auto* interface = static_cast<const ZEL_USB_INTERFACE_DESCRIPTOR*>(at);
            if (interface->bAlternateSetting != 0)
                continue;
            log.Write(TEST_STATUS_PASS, "        Descriptor for interface %u\n", interface->bInterfaceNumber);
            if (interface->bInterfaceClass == kDeviceSummaryReservedClass) {
                log.Write(TEST_STATUS_PASS,
                          "          Interface descriptor bInterfaceClass reserved for future standardization\n");
            } else if (interface->bInterfaceClass == kVendorClass) {
                log.Write(TEST_STATUS_PASS, "          Interface descriptor bInterfaceClass is vendor-specific\n");
            } else {
                log.Write(TEST_STATUS_PASS,
                          "          Interface descriptor bInterfaceClass reserved for assignment by the Norvane : %x\n",
                          interface->bInterfaceClass);
                if (const char* name = classes.CheckClassCode(interface->bInterfaceClass); name != nullptr)
                    log.Write(TEST_STATUS_PASS, "          Interface class code indicates [%s] Interface\n", name);
                else
                    log.Write(TEST_STATUS_ABORT, "Couldn't find Interface class code for device.");
            }
        }
    }
}

void SummarizeSpeeds(CXhciHelper& helper, ZelLogger& log, const ZEL_USB_DEVICE_DESCRIPTOR& device)
{
    Block block;
    ZEL_USB_BOS_DESCRIPTOR* bos = nullptr;
    const RETURN_CODE read = helper.GetFullBOSDescriptor(&bos, device.bcdUSB, nullptr, nullptr);
    block.data = bos;
    if (ReturnCodeFailed(read) || bos == nullptr) {
        log.Write(TEST_STATUS_ABORT, "Couldn't get BOS Descriptor. (Status = 0x%08X)", read);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bos);
    const std::size_t total = bos->wTotalLength;
    // Each capability is bounded by its own bLength and the block.
    for (std::size_t at = bos->bLength; at + 2 <= total && bytes[at] >= 2 && at + bytes[at] <= total;
         at += bytes[at]) {
        if (bytes[at + 1] != usb_desc_type::DeviceCapability || bytes[at] < 7 || bytes[at + 2] != kSuperSpeedCapability)
            continue;
        const unsigned speeds = bytes[at + 4] | bytes[at + 5] << 8;
        const unsigned functionality = bytes[at + 6];
        for (const SpeedLine& line : kSpeedLines)
            if ((speeds & (1u << line.bit)) != 0)
                log.Write(TEST_STATUS_PASS, line.format, functionality <= line.bit ? "FULL FUNCTIONALITY at " : "");
    }
}

} // namespace

void SummarizeDevice()
{
    CXhciHelper& helper = *XhciHelper();
    ZelLogger& log = *CAppState::Log();
    log.Write(TEST_STATUS_PASS, "Host VEN = %xh\nHost DEV = %xh\nHost Revision number = %xh\nHost HCI Version = %x\n\n",
              helper.HostVendorID(), helper.HostDeviceID(), helper.HostRevision(), helper.HostXhciVersion());
    CXhciDevice* dut = helper.GetDevice();
    std::uint8_t port = 0;
    if (dut != nullptr)
        dut->GetPhysicalParentHubPort(&port);
    log.Write(TEST_STATUS_PASS, "Device is attached to port %d\n", port);
    FlushOutput(false);

    ZEL_USB_DEVICE_DESCRIPTOR device{};
    if (ReturnCodeFailed(framework::ReadDeviceDescriptor(device, dut))) {
        log.Write(TEST_STATUS_ABORT, "GET_DESCRIPTOR(device) failed.");
        return;
    }
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    dut->GetDeviceType(type);
    HubPart hub;
    if (IsHubType(type))
        hub = SummarizeHub(helper, log, device.bcdUSB);
    log.Write(TEST_STATUS_PASS, "  USB Version: %X.%02X", device.bcdUSB >> 8, device.bcdUSB & 0xFF);
    if (device.idVendor != 0) {
        std::array<char, kVendorNameLength> name{};
        if (ReturnCodeFailed(GetVendorName(device.idVendor, name.data(), static_cast<int>(name.size()))))
            log.Write(TEST_STATUS_WARNING, "Failed to get vendor information for Vendor ID : %04X.", device.idVendor);
        else
            log.Write(TEST_STATUS_PASS, "  Device Vendor : %d (0x%x) -- %s\n", device.idVendor, device.idVendor,
                      name.data());
    } else {
        log.Write(TEST_STATUS_PASS, "  Device Vendor ID : %d (0x%x)\n", device.idVendor, device.idVendor);
    }
    log.Write(TEST_STATUS_PASS, "  Device Product ID : %d (0x%x)\n", device.idProduct, device.idProduct);
    log.Write(TEST_STATUS_PASS, "  Device Revision (bcdDevice) : 0x%04X\n", static_cast<unsigned>(device.bcdDevice));
    const RETURN_CODE product = helper.CheckStringDescriptor(device.iProduct, "iProduct", false);
    if (framework::Failed(product))
        log.Write(TEST_STATUS_ABORT, "Failed to get product string for iProduct : %x.", device.iProduct);
    log.Write(TEST_STATUS_PASS, "  bDeviceClass = 0x%X", device.bDeviceClass);
    log.Write(TEST_STATUS_PASS, "  bDeviceProtocol = 0x%X", device.bDeviceProtocol);
    log.Write(TEST_STATUS_PASS, "  bDeviceSubClass = 0x%X", device.bDeviceSubClass);
    const char* kind = GetDeviceClassString(dut);
    log.Write(TEST_STATUS_PASS, "  Device Type : %s\n", kind != nullptr && *kind != '\0' ? kind : "unknown");
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (ReturnCodeFailed(dut->GetDeviceSpeed(&speed)))
        log.Write(TEST_STATUS_WARNING, "Couldn't get device speed.");
    else
        log.Write(TEST_STATUS_PASS, "  Device Speed : %s\n", DeviceSpeedName(speed));
    if (device.bNumConfigurations != 0)
        log.Write(TEST_STATUS_PASS, "  Number of configurations device supports : %d\n", device.bNumConfigurations);
    else
        log.Write(TEST_STATUS_ABORT, "Device does not have any configurations : 0x00\n");
    SummarizeConfigurations(helper, log, device);
    if (device.bcdUSB > kUsb2)
        SummarizeSpeeds(helper, log, device);
    if (hub.portCount != 0)
        SummarizePorts(helper, log, hub);
}

bool DFW_Summary()
{
    ZelLogger& log = *CAppState::Log();
    CXhciHelper& helper = *XhciHelper();
    helper.ValidatePointers(true, TEST_STATUS_ABORT);
    log.StartTest("Device Summary");
    try {
        SummarizeDevice();
    } catch (const std::exception& error) {
        helper.PrintStdExceptionMessage(error, true);
    }
    return log.StopTest(log.TestStatus());
}
