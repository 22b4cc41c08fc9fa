#include "fabrictests/procedures/TunnelingChecks.h"

#include "buskit/ReturnCode.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/DataPacket.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/procedures/ConfigurationProcedures.h"
#include "hostchecks/suite/DeviceSelection.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/EnumerationTypes.h"
#include "hostprobe/services/XhciTestServices.h"
#include "hostprobe/testdevice/XhciTestDevice.h"
#include "hostprobe/tree/DeviceNode.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Router configuration space: the tunnelling-on bits and Configuration Ready.
constexpr unsigned short kTunnelingOnDword = 5;
constexpr unsigned short kConfigReadyDword = 6;
constexpr unsigned int kConfigReadyBit = 1u << 25;

struct TunnelingBit
{
    EUSB4AdapterType down;
    EUSB4AdapterType up;
    unsigned int mask;
    char const* name;
    char const* message;
};

constexpr std::array<TunnelingBit, 3> kTunnelingBits{{
    {EUSB4AdapterType(0x100101), EUSB4AdapterType(0x100102), 1u << 24, "PCIe Tunneling On _PTO_",
     "%s: PCIe Tunneling is not enabled in Router Configuration Space (%s = %ub)"},
    {EUSB4AdapterType(0x200101), EUSB4AdapterType(0x200102), 1u << 25, "USB3 Tunneling On _UTO_",
     "%s: USB3 Gen X Tunneling is not enabled in Router Configuration Space (%s = %ub)"},
    {EUSB4AdapterType(0x210101), EUSB4AdapterType(0x210102), 1u << 28, "Host Supports USB3 Gen T _HSGT_",
     "%s: USB3 Gen T Tunneling is not enabled in Router Configuration Space (%s = %ub)"},
}};

unsigned int ReadRouterDword(std::string const& route, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), 0, "DEVICE", dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

struct ParameterNames
{
    char const* name;
    char const* pathType;
};

// Buffer allocation parameters by id; 0 and ids past the table are reserved.
constexpr std::array<ParameterNames, 7> kParameters{{
    {"Reserved", "Reserved"},
    {"baMaxUSB3GenX", "USB3 Gen X"},
    {"baMinDPaux", "DP AUX"},
    {"baMinDPmain", "DP Main"},
    {"baMaxPCIe", "PCIe"},
    {"baMaxHI", "Host Interface"},
    {"baMaxUSB3GenT", "USB3 Gen T"},
}};

ParameterNames const& Parameter(std::uint16_t id) { return kParameters[id < kParameters.size() ? id : 0]; }

// The incrementing pattern of size bytes in the given unit.
std::vector<std::uint8_t> ExpectedPattern(std::uint32_t size, PATTERN_SIZE unit)
{
    std::vector<std::uint8_t> bytes;
    if (unit == PATTERN_BYTES) {
        bytes.resize(size);
        for (std::uint32_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i + 1);
        return bytes;
    }
    const std::uint32_t dwords = size / 4;
    bytes.resize(dwords * 4);
    for (std::uint32_t i = 0; i < dwords; ++i) {
        const std::uint32_t value = i + 1;
        std::memcpy(bytes.data() + 4 * i, &value, 4);
    }
    return bytes;
}

} // namespace

bool IsTunnelingEnabled(sv_wrapper route, EUSB4AdapterType type)
{
    const std::string text(route.data(), route.size());
    const unsigned int tunneling = ReadRouterDword(text, kTunnelingOnDword);
    for (TunnelingBit const& bit : kTunnelingBits) {
        if ((type == bit.down || type == bit.up) && (tunneling & bit.mask) == 0) {
            Log().Write(TEST_STATUS_ABORT, bit.message, text.c_str(), bit.name, 0u);
            return false;
        }
    }
    if ((ReadRouterDword(text, kConfigReadyDword) & kConfigReadyBit) == 0) {
        Log().Write(TEST_STATUS_ABORT, "%s: Protocol Tunneling is not ready (%s = %ub)", text.c_str(),
                    "Configuration Ready _CR_", 0u);
        return false;
    }
    return true;
}

CSafeString GetBufferAllocationParameterName(std::uint16_t id) { return Parameter(id).name; }

CSafeString GetPathTypeFromBufferAllocationParameter(std::uint16_t id) { return Parameter(id).pathType; }

namespace {

// Every data packet on the ring starts with `expected`; with `exact` it is no longer either.
bool CompareReceivedPackets(std::uint16_t ring, const std::vector<std::uint8_t>& expected, bool exact)
{
    ReceivedTraffic batch;
    ReceivedTrafficVectorCleaner cleaner(batch);
    HALGetRxRing(batch, ring, false);
    if (!batch || batch->empty()) {
        Log().Warning("No Data Received for compare");
        return false;
    }
    for (ITrafficPair const* pair : *batch) {
        IUSB4Packet const* packet = pair != nullptr ? pair->GetPacket() : nullptr;
        if (packet == nullptr || packet->Type() != USB4_DATA_PACKET)
            continue;
        // A payload shorter than the pattern cannot hold it; nothing past its end is read.
        if (packet->ObjectLength() < expected.size() || (exact && packet->ObjectLength() != expected.size()))
            return false;
        if (!expected.empty() && std::memcmp(packet->ObjectBuffer(), expected.data(), expected.size()) != 0)
            return false;
    }
    return true;
}

} // namespace

bool compareSentAndReceiveData(std::uint16_t ring, std::uint32_t size, PATTERN_SIZE unit)
{
    if (unit != PATTERN_DWORDS && unit != PATTERN_BYTES)
        return false;
    return CompareReceivedPackets(ring, ExpectedPattern(size, unit), false);
}

bool compareSentAndReceiveWholeData(std::uint16_t ring, std::uint32_t size)
{
    // The incrementing doublewords, then zeros in the bytes past the last whole one.
    std::vector<std::uint8_t> expected = ExpectedPattern(size, PATTERN_DWORDS);
    expected.resize(size, 0);
    return CompareReceivedPackets(ring, expected, true);
}

namespace {

struct TunneledSearch
{
    EZelTestTypes type;
    EnumType enumType;
    PromptConnectType prompt;
};

constexpr std::array<TunneledSearch, 3> kTunneledSearches{{
    {EZelTestTypes(32), EnumAnySspTunneledDevice, PromptNever},
    {EZelTestTypes(33), EnumSspTunneledComplianceDevice, PromptAlways},
    {EZelTestTypes(34), EnumExerciserTunneledComplianceDevice, PromptNever},
}};

constexpr std::uint32_t kConnectWaitMs = 15000;
constexpr RETURN_CODE kExerciserAlreadyEnumerated = 0x80007010;
constexpr std::uint16_t kExerciserVendorId = 0x05FF;

char const* TunneledSpeedName(ZELE_USB_DEVICE_SPEED speed)
{
    static constexpr std::array<char const*, 7> kNames{
        "Low Speed",           "Full Speed",          "High Speed",           "SuperSpeed",
        "SuperSpeedPlus Gen2x1", "SuperSpeedPlus Gen1x2", "SuperSpeedPlus Gen2x2"};
    return speed < kNames.size() ? kNames[speed] : "unknown speed";
}

CXhciDevice* ChooseDevice(EZelTestTypes type)
{
    DeviceSelectionList list = ZelHelper_GetDeviceSelectionList(type);
    if (!list.devices || list.devices->empty())
        return nullptr;
    if (list.devices->size() == 1)
        return list.devices->front();
    return ZelHelper_PromptUserSelectDevice(type, *list.devices, false, 0, 0).first;
}

CXhciDevice* NoTunneledDevice()
{
    Log().Write(TEST_STATUS_FAIL, "Did not find correct USB3 tunneled device.  Cannot complete test.");
    return nullptr;
}

} // namespace

CXhciDevice* VerifyTunneledDeviceAttached(EZelTestTypes type)
{
    Log().Info("Enumerating USB 3.2 tunneled devices.");
    CUSB4Helper& helper = *Usb4Helper();
    helper.SetDevice(nullptr);

    TunneledSearch const* search = nullptr;
    for (TunneledSearch const& s : kTunneledSearches)
        if (s.type == type)
            search = &s;
    if (search == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  unknown USB3 tunneling test type 0x%x (%u)",
                                     static_cast<unsigned>(type), static_cast<unsigned>(type));

    const RETURN_CODE code = helper.GetTestServices()->Enumerate(search->enumType, search->prompt, kConnectWaitMs);
    const bool failed = (code & 0x80000000u) != 0 && !(type == EZelTestTypes(34) && code == kExerciserAlreadyEnumerated);
    if (failed)
        Log().Write(TEST_STATUS_FAIL, "Enumeration failed: %s (0x%08x)", GetStatusDetail(code, "<unknown status>"),
                    static_cast<unsigned>(code));

    CXhciDevice* device = ChooseDevice(type);
    if (device == nullptr)
        return NoTunneledDevice();

    std::uint16_t vid = 0, pid = 0, serial = 0;
    ZELE_USB_DEVICE_SPEED speed = 255;
    device->GetVidPidSerialNumber(&vid, &pid, &serial);
    device->GetDeviceSpeed(&speed);
    if (type == EZelTestTypes(33) && speed <= usb_speed::Gen1x1) {
        Log().Info("Found %s compliance device.  Attempting to change speed.", DeviceSpeedString(speed));
        const bool changed = ChangeMUTTSpeed(device, usb_speed::Gen2x1) == 0;
        if (changed)
            device->GetDeviceSpeed(&speed);
        if (!changed || speed <= usb_speed::Gen1x1) {
            Log().Write(TEST_STATUS_ERROR, "Unable to reconnect compliance device at %s.",
                        DeviceSpeedString(usb_speed::Gen2x1));
            return NoTunneledDevice();
        }
    }

    device->GetVidPidSerialNumber(&vid, &pid, &serial);
    device->GetDeviceSpeed(&speed);
    const bool compliance = dynamic_cast<CXhciTestDevice*>(device) != nullptr;
    Log().Info(CUSB4Helper::FORMAT_PASS, "Found %s tunneled %s%sdevice.  Using this device for test.  ",
               TunneledSpeedName(speed), vid == kExerciserVendorId ? "exerciser " : "",
               compliance ? "compliance " : "");
    Log().Info(CUSB4Helper::FORMAT_PASS, "\tVID = 0x%04X, PID = 0x%04X", static_cast<unsigned>(vid),
               static_cast<unsigned>(pid));
    const unsigned route = device->GetDeviceNode() != nullptr ? device->GetDeviceNode()->GetDeviceNodeRouteString() : 0;
    Log().Info(CUSB4Helper::FORMAT_PASS, "\tRoute String = 0x%04X", route);
    helper.SetDevice(device);
    return device;
}
