// The BOS descriptor and its device capabilities checked field by field: each
// violation is an error line with the offending value and a requirement.
#include "hostchecks/helper/XhciHelper.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/descriptors/CapabilityDescriptors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Results are combined with a bitwise OR, so a value without further bits leaves a more specific
// code readable: 0x80000000 | 0x8000400C is still 0x8000400C.
constexpr RETURN_CODE kViolation = 0x80000000u;
constexpr RETURN_CODE kWrongLength = 0x8000400Cu;
// Serves twice: as the required bLength of the BOS header and as the starting value of the length
// sum.
constexpr std::uint8_t kBosLength = 5;
constexpr std::uint8_t kDeviceCapability = usb_desc_type::DeviceCapability;

// Compared directly with the type byte of a capability, so the enumerators must keep these numbers
// and the enum must stay unscoped.
enum CapabilityType : std::uint8_t {
    Usb20Extension = 2,
    SuperSpeedUsb = 3,
    ContainerId = 4,
    Platform = 5,
    SuperSpeedPlus = 10,
    PrecisionTime = 11,
};

// SuperSpeed USB capability.
constexpr std::uint8_t kSsLength = 10;
constexpr std::uint8_t kLtmCapable = 1u << 1;
constexpr std::uint16_t kSpeedBitsMask = 0x000F;
// A bit index, not a mask. It is the upper bound of the speed loops and also the largest
// bFunctionalitySupport that can name a bit of wSpeedsSupported.
constexpr unsigned kSuperSpeedBit = 3;
constexpr std::uint8_t kMaxU1ExitLatency = 0x0A;
constexpr std::uint16_t kMaxU2ExitLatency = 0x07FF;
// Below this bcdUSB a SuperSpeed capability is itself a violation; from 0x0300 on its absence is
// one. Between the two bounds the capability is optional.
constexpr std::uint16_t kFirstBcdForSuperSpeedCapability = 0x0202;
constexpr std::uint16_t kBosChecksUsb3 = 0x0300;

// USB 2.0 extension bmAttributes.
constexpr std::uint8_t kUsb20ExtensionLength = 7;
// These masks leave out bits 15:8, which hold the two four-bit BESL values, so those are never
// reported as reserved.
constexpr std::uint32_t kExtReserved0 = 1u << 0;
constexpr std::uint32_t kExtLpm = 1u << 1;
constexpr std::uint32_t kExtBesl = 1u << 2;
constexpr std::uint32_t kExtBaselineValid = 1u << 3;
constexpr std::uint32_t kExtDeepValid = 1u << 4;
constexpr std::uint32_t kExtReserved1 = 0x7u << 5;
constexpr std::uint32_t kExtReserved2 = 0xFFFFu << 16;

constexpr std::uint8_t kBosChecksContainerIdLength = 20;
// A lower bound, unlike the other lengths here: a platform capability may carry data of its own
// after the fixed part.
constexpr std::uint8_t kPlatformMinLength = 20;
constexpr std::uint8_t kPtmLength = 3;

// SuperSpeedPlus capability fields.
constexpr std::size_t kSspHeader = sizeof(FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR);
// SSAC takes bits 4:0 and SSIC bits 8:5, which is why the reserved mask starts at bit 9. SSAC is
// one less than the number of attributes, so its range 0 to 31 stands for 1 to 32.
constexpr std::uint32_t kSsacMask = 0x1F;
constexpr unsigned kSsicShift = 5;
constexpr std::uint32_t kSsicMask = 0xF;
constexpr std::uint32_t kSspAttributesReserved = 0xFFFFFE00u;
constexpr std::uint16_t kFunctionalitySsidMask = 0x000F;
constexpr std::uint16_t kFunctionalityReservedMask = 0x00F0;
constexpr unsigned kFunctionalityReservedShift = 4;
constexpr unsigned kMinRxLanesShift = 8;
constexpr unsigned kMinTxLanesShift = 12;

// Sublink speed attribute fields.
struct Sublink {
    // Filled by copying four descriptor bytes as they lie, so the bit positions below hold on a
    // little-endian host. Example: 0x000A4030 gives ssid 0, exponent 3, symmetric, receive,
    // reserved 0, protocol 1 and mantissa 10. Setting bit 7 as well, 0x000A40B0, gives the
    // matching transmit attribute.
    std::uint32_t word;
    unsigned ssid() const { return word & 0xF; }
    unsigned exponent() const { return word >> 4 & 0x3; }
    bool asymmetric() const { return (word >> 6 & 1) != 0; }
    bool transmit() const { return (word >> 7 & 1) != 0; }
    unsigned reserved() const { return word >> 8 & 0x3F; }
    unsigned protocol() const { return word >> 14 & 0x3; }
    unsigned mantissa() const { return word >> 16; }
};

// Indexed by the two-bit protocol field, so four entries cover each possible value and the lookup
// needs no range check.
constexpr std::array<const char*, 4> kProtocolNames = {"SuperSpeed", "SuperSpeedPlus", "<reserved>", "<reserved>"};

// USB 3 chapter 9 requirements the checks log.
enum : unsigned {
    // General rules with low numbers, some logged beside the number of the field concerned: a
    // differing lane speed exponent logs both 10 and 214.
    ReqSymmetricLanes = 9,
    ReqLaneSpeeds = 10,
    ReqLaneCounts = 11,
    ReqSuperSpeed = 17,
    ReqTwoSpeeds = 18,
    ReqBosTotal = 167,
    ReqBosLength = 168,
    ReqBosType = 169,
    ReqBosCount = 170,
    ReqUsb20Extension = 171,
    ReqExtType = 172,
    ReqExtCapability = 173,
    ReqExtLpm = 174,
    ReqExtReserved = 175,
    ReqSsMissing = 176,
    ReqSsType = 177,
    ReqSsCapability = 178,
    ReqSsReserved = 180,
    ReqSsSpeed = 184,
    ReqSsSpeedsReserved = 185,
    ReqSsFunctionality = 186,
    ReqSsLength = 187,
    ReqU1Latency = 189,
    ReqU2Latency = 190,
    ReqExtLength = 192,
    ReqContainerMissing = 193,
    ReqContainerLength = 195,
    ReqContainerType = 196,
    ReqContainerReserved = 197,
    ReqContainerCapability = 199,
    ReqPlatformLength = 200,
    ReqPlatformReserved = 201,
    ReqPlatformType = 202,
    ReqPlatformCapability = 203,
    ReqSspLength = 204,
    ReqSspReserved = 205,
    ReqSspAttributesReserved = 206,
    ReqSspMinimumSsid = 207,
    ReqSspFunctionalityReserved = 208,
    ReqSspRxLanes = 209,
    ReqSspTxLanes = 210,
    ReqSublinkPair = 211,
    ReqSublinkSymmetric = 212,
    ReqSublinkReserved = 213,
    ReqSublinkExponent = 214,
    ReqSublinkProtocol = 215,
    ReqSublinkMantissa = 216,
    ReqSspType = 217,
    ReqSspCapability = 218,
    ReqSublinkProtocolReserved = 219,
    ReqPtmLength = 220,
    ReqPtmType = 221,
    ReqPtmCapability = 222,
};

// The lowest speed set in wSpeedsSupported; none when no speed bit is set.
ZELE_USB_DEVICE_SPEED LowestSpeed(std::uint16_t speeds)
{
    // The bit index doubles as the speed value, so the order of the bits must match the speed
    // numbering. For 0x000E bit 0 is clear and bit 1 is set, giving 1, full speed. Reserved bits
    // above bit 3 are not looked at.
    for (unsigned bit = 0; bit <= kSuperSpeedBit; ++bit)
        if ((speeds & (1u << bit)) != 0)
            return bit;
    return ZEL_USB_SPEED_UNKNOWN;
}

// A null device or a failed type query counts as "not a hub", so the container ID is then not
// demanded.
bool HubType(CXhciDevice* device)
{
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    return device != nullptr && !ReturnCodeFailed(device->GetDeviceType(type)) && IsHubType(type);
}

} // namespace

// Checks the header, collects the capabilities in one walk, compares their count and lengths with
// the header, and only then hands each one to its own check. A fault in the header or in the
// totals ends the check at once, since the collected pointers would then rest on an inconsistent
// block. The caller must supply a block that is readable for wTotalLength bytes. Returns 0 when
// nothing that enters the result was violated.
RETURN_CODE CXhciHelper::CheckBOSDescriptor(const ZEL_USB_BOS_DESCRIPTOR* bos)
{
    if (bos == nullptr)
        return kViolation;
    ZelLogger& log = Log();
    if (bos->bLength != kBosLength) {
        log.Error("BOS descriptor bLength incorrect(0x%02X)\n", bos->bLength);
        LogAssertUsb3Ch9({ReqBosLength});
        return kViolation;
    }
    log.Info("BOS descriptor bLength : 0x%02X\n", bos->bLength);
    log.Info("BOS descriptor bDescriptorType : 0x%02X\n", bos->bDescriptorType);
    log.Info("BOS descriptor bTotalLength : 0x%02X\n", static_cast<unsigned>(bos->wTotalLength));
    log.Info("BOS descriptor bNumDeviceCaps : 0x%02X\n", bos->bNumDeviceCaps);
    if (bos->bDescriptorType != usb_desc_type::Bos) {
        log.Error("BOS descriptor type incorrect : 0x%02X\n", bos->bDescriptorType);
        LogAssertUsb3Ch9({ReqBosType});
        return kViolation;
    }

    // The checks read whole fixed layouts: a copy padded with zeros keeps a
    // capability that is shorter than its layout, or ends the block, inside it.
    constexpr std::size_t kPadding = 256;
    // A bLength is one byte, at most 255, so a capability that starts on the last byte of the
    // block and claims the full length still ends inside the copy. The capability pointers below
    // point into this vector and are valid only until this method returns.
    std::vector<std::uint8_t> copy(bos->wTotalLength + kPadding, 0);
    std::memcpy(copy.data(), bos, static_cast<unsigned>(bos->wTotalLength));
    const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR* ss = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR* extension = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR* container = nullptr;
    const FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR* ssp = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR* ptm = nullptr;
    std::vector<const FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR*> platforms;
    unsigned count = 0;
    // Starts with the header's own length, because wTotalLength covers the header and the
    // capabilities together.
    unsigned total = kBosLength;
    std::uint16_t remaining = bos->wTotalLength;
    void* at = copy.data();
    // The address of remaining is handed over so that the search can keep it in step with the
    // position. Testing it for zero first means an exhausted block is not searched again.
    while (remaining != 0 && (at = ZelHelper_FindDescriptorType(kDeviceCapability, at, &remaining)) != nullptr) {
        const auto* capability = static_cast<const std::uint8_t*>(at);
        ++count;
        total += capability[0];
        // Byte 0 is the length and byte 2 the capability type in each of these layouts. When a
        // type occurs twice the later one replaces the earlier, so only the last is checked field
        // by field; platform capabilities are all kept. Duplicates and unknown types still enter
        // the count and the sum.
        switch (capability[2]) {
        case Usb20Extension:
            extension = reinterpret_cast<const ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR*>(capability);
            break;
        case SuperSpeedUsb: ss = reinterpret_cast<const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR*>(capability); break;
        case ContainerId:
            container = reinterpret_cast<const ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR*>(capability);
            break;
        case SuperSpeedPlus:
            ssp = reinterpret_cast<const FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR*>(capability);
            break;
        case PrecisionTime: ptm = reinterpret_cast<const ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR*>(capability); break;
        case Platform:
            platforms.push_back(reinterpret_cast<const FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR*>(capability));
            break;
        default:
            log.Info("Found Capability Descriptor: type = %d, length = %d\n", capability[2], capability[0]);
            break;
        }
    }
    log.Info("Number of Device Capability Descriptors found : %d\n", count);
    // Compared before the sum, so a block with both faults reports only the count.
    if (count != bos->bNumDeviceCaps) {
        log.Error("Number of device capabilities did not equal the number of capability descriptors in BOS\n");
        LogAssertUsb3Ch9({ReqBosCount});
        return kViolation;
    }
    // Example: a header with one USB 2.0 extension and one SuperSpeed capability has to give 5 + 7
    // + 10 = 22. Bytes of the block that belong to no device capability make the sum fall short.
    if (total != bos->wTotalLength) {
        log.Error("Sum of the length of the BOS descriptor and all sub descriptors did not equal the number of "
                  "capability descriptors in BOS\nTotal Length received : 0x%04X",
                  total);
        LogAssertUsb3Ch9({ReqBosTotal});
        return kViolation;
    }
    bool superSpeedPresent = false;
    // Has to run first: it sets superSpeedPresent, which decides whether the extension and the
    // container ID may be missing and how strictly the extension is judged.
    RETURN_CODE result = CheckSSDescriptor(ss, superSpeedPresent);
    result |= CheckUsb20Extension(extension, superSpeedPresent);
    result |= CheckContainerID(container, superSpeedPresent);
    // Platform findings are logged but do not enter the result.
    for (const FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR* platform : platforms)
        CheckPlatformDescriptor(platform);
    if (platforms.empty())
        log.Info("No Platform Descriptor.");
    // This capability and the PTM one are optional: their checks return 0 for a null pointer.
    result |= CheckSSPlusDescriptor(ssp);
    result |= CheckPTMDescriptor(ptm);
    return result;
}

// A wrong length, descriptor type or capability type returns at once, as the fields could not be
// read with any meaning. After that the field checks all run and collect into one result, so a
// single pass logs every violation among them.
RETURN_CODE CXhciHelper::CheckSSDescriptor(const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR* ss, bool& present)
{
    ZelLogger& log = Log();
    log.Info("\nChecking BOS SuperSpeed Descriptor\n");
    const std::uint16_t bcd = BCDUSBofDevice();
    // Set from the pointer alone, before any check: a malformed capability still counts as present
    // and keeps the SuperSpeed demands on the other descriptors in force.
    present = ss != nullptr;
    if (ss == nullptr) {
        // A device that declares, say, 0x0210 may do without the capability; one that declares
        // 0x0300 or higher may not.
        if (bcd < kBosChecksUsb3) {
            log.Info("No BOS SuperSpeed Device Capability Descriptor found.");
            return 0;
        }
        log.Error("No BOS SuperSpeed Device Capability Descriptor found.");
        LogAssertUsb3Ch9({ReqSsMissing});
        return kViolation;
    }
    if (bcd < kFirstBcdForSuperSpeedCapability) {
        log.Error("This device contains a SuperSpeed USB Device Capability Descriptor.  This is invalid for BCD of "
                  "%04X.  BCD must be 0210\n",
                  bcd);
        return kViolation;
    }
    if (ss->bLength != kSsLength) {
        log.Error("SuperSpeed Device Capability Descriptor - Length wrong (bLength = 0x%02X)\n", ss->bLength);
        LogAssertUsb3Ch9({ReqSsLength});
        return kViolation;
    }
    if (ss->bDescriptorType != kDeviceCapability) {
        log.Error("SuperSpeed Device Capability Descriptor - Type wrong (bDescriptorType = 0x%02X)\n",
                  ss->bDescriptorType);
        LogAssertUsb3Ch9({ReqSsType});
        return kViolation;
    }
    // CheckBOSDescriptor picked the pointer by this same type, so the test matters when the method
    // is called with a descriptor from elsewhere.
    if (ss->bDevCapabilityType != SuperSpeedUsb) {
        log.Error("SuperSpeed Device Capability Descriptor - Device Capability Type wrong (bDevCapabilityType = "
                  "0x%02X)\n",
                  ss->bDevCapabilityType);
        LogAssertUsb3Ch9({ReqSsCapability});
        return kViolation;
    }

    RETURN_CODE result = 0;
    // Example for the checks below: 0x000E means full, high and SuperSpeed, so three speeds are
    // counted, the lowest is 1 and no reserved bit is set. 0x0008 has the SuperSpeed bit but fails
    // the two-speed rule.
    const std::uint16_t speeds = ss->wSpeedsSupported;
    if ((speeds & (1u << kSuperSpeedBit)) != 0) {
        log.Info("Device Supports 5Gbs\n");
    } else {
        log.Error("Device reports that it does not support 5Gbs\n");
        LogAssertUsb3Ch9({ReqSuperSpeed, ReqSsSpeed});
        result = kViolation;
    }
    constexpr std::array<const char*, 3> kSlowerSpeeds = {"Device Supports Low Speed\n", "Device Supports Full Speed\n",
                                                          "Device Supports High Speed\n"};
    // Counts down from high speed to low speed. The decrement sits in the condition because the
    // index is unsigned and a test for bit >= 0 would never end the loop.
    for (unsigned bit = kSlowerSpeeds.size(); bit-- > 0;)
        if ((speeds & (1u << bit)) != 0)
            log.Info(kSlowerSpeeds[bit]);
    int speedCount = 0;
    // Only bits 0 to 3 are counted, so a reserved bit can't help a device reach two speeds.
    for (unsigned bit = 0; bit <= kSuperSpeedBit; ++bit)
        speedCount += (speeds >> bit) & 1;
    if (speedCount < 2) {
        log.Error("Device must support at least 2 speeds\n");
        LogAssertUsb3Ch9({ReqTwoSpeeds});
        result = kViolation;
    }
    log.Info("SuperSpeed Capability Descriptor wSpeedsSupported reports %s as lowest supported speed\n",
             DeviceSpeedName(LowestSpeed(speeds)));
    log.Info("SuperSpeed Capability Descriptor - Functionality Support: %s\n",
             DeviceSpeedName(ss->bFunctionalitySupport));
    // The range test comes first because the value is a raw byte used as a shift count: a shift by
    // 32 or more would be undefined. With speeds of 0x000E a value of 1 passes, while 0 names a
    // speed that is not set and 4 is out of range.
    if (ss->bFunctionalitySupport > kSuperSpeedBit || (speeds & (1u << ss->bFunctionalitySupport)) == 0) {
        log.Error("bFunctionalitySupport speed is not set in wSpeedsSupported\n");
        LogAssertUsb3Ch9({ReqSsFunctionality});
        result = kViolation;
    }
    // LTM capability is the only bit that may be set: 0x00 and 0x02 pass, 0x03 fails because of
    // bit 0.
    if ((ss->bmAttributes & ~kLtmCapable) != 0) {
        log.Error("Reserved bits of bmAttributes are non-zero : 0x%02X\n", ss->bmAttributes);
        LogAssertUsb3Ch9({ReqSsReserved});
        result = kViolation;
    }
    // The mask is the unbroken run of low bits, so being larger than it is the same as having a
    // higher bit set: 0x000F passes, 0x0010 fails.
    if (speeds > kSpeedBitsMask) {
        log.Error("Reserved bits of wSpeedsSupported are non-zero : 0x%02X\n", speeds);
        LogAssertUsb3Ch9({ReqSsSpeedsReserved});
        result = kViolation;
    }
    log.Info("BOS SuperSpeed Capability Descriptor LTM Supported = %d\n", (ss->bmAttributes & kLtmCapable) != 0);
    log.Info("BOS SuperSpeed Capability Descriptor bU1DevExitLat = 0x%02X\n", ss->bU1DevExitLat);
    // The limit itself is allowed: 0x0A passes and 0x0B is the first reserved value.
    if (ss->bU1DevExitLat > kMaxU1ExitLatency) {
        log.Fail("bU1DevExitLatency is invalid value that is Reserved\n");
        LogAssertUsb3Ch9({ReqU1Latency});
        result = kViolation;
    }
    log.Info("BOS SuperSpeed Capability Descriptor wU2DevExitLat = 0x%04X\n", static_cast<unsigned>(ss->wU2DevExitLat));
    // Here too the limit is inclusive: 0x07FF passes, 0x0800 fails.
    if (ss->wU2DevExitLat > kMaxU2ExitLatency) {
        log.Fail("wU2DevExitLatency is invalid value\n");
        LogAssertUsb3Ch9({ReqU2Latency});
        result = kViolation;
    }
    return result;
}

// A missing extension is a violation only beside a SuperSpeed capability. As in the SuperSpeed
// check, a wrong header returns at once and the attribute checks accumulate.
RETURN_CODE CXhciHelper::CheckUsb20Extension(const ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR* extension,
                                             bool superSpeedPresent)
{
    ZelLogger& log = Log();
    log.Info("\nChecking BOS USB 2.0 Extension Descriptor\n");
    if (extension == nullptr) {
        log.Info("Version number of Device Under Test: 0x%04X, Device is USB 3.x: %s", BCDUSBofDevice(),
                 superSpeedPresent ? "YES" : "NO");
        if (!superSpeedPresent) {
            log.Info("No BOS USB 2.0 Extension Capability Descriptor found\n");
            return 0;
        }
        log.Error("No BOS USB 2.0 Extension Capability Descriptor found\n");
        LogAssertUsb3Ch9({ReqUsb20Extension});
        return kViolation;
    }
    if (extension->bLength != kUsb20ExtensionLength) {
        log.Error("USB 2.0 Extension Capability Descriptor - Length wrong (bLength = 0x%02X)\n", extension->bLength);
        LogAssertUsb3Ch9({ReqExtLength});
        return kViolation;
    }
    if (extension->bDescriptorType != kDeviceCapability) {
        log.Error("USB 2.0 Extension Capability Descriptor - Type wrong (bDescriptorType = 0x%02X)\n",
                  extension->bDescriptorType);
        LogAssertUsb3Ch9({ReqExtType});
        return kViolation;
    }
    if (extension->bDevCapabilityType != Usb20Extension) {
        log.Error("USB 2.0 Extension Capability Descriptor - Device Capability Type wrong (bDevCapabilityType = "
                  "0x%02X)\n",
                  extension->bDevCapabilityType);
        LogAssertUsb3Ch9({ReqExtCapability});
        return kViolation;
    }
    const std::uint32_t attributes = extension->bmAttributes;
    // Reduces a masked bit to 0 or 1, so the log shows the same values whatever the position of
    // the bit.
    auto bit = [&](std::uint32_t mask) { return (attributes & mask) != 0 ? 1 : 0; };
    log.Info("bmAttributes:\n");
    log.Info("\tLPM Capable = %d\n", bit(kExtLpm));
    log.Info("\tBESL and Alternate HIRD Supported = %d\n", bit(kExtBesl));
    log.Info("\tBaseline BESL Valid = %d\n", bit(kExtBaselineValid));
    log.Info("\tDeep BESL Valid = %d\n", bit(kExtDeepValid));
    // Both BESL values are logged whether or not their valid bits are set; the valid bits on the
    // lines before tell whether they count.
    log.Info("\tBaseline BESL: %dd\n", attributes >> 8 & 0xF);
    log.Info("\tDeep BESL:  %dd\n", attributes >> 12 & 0xF);

    RETURN_CODE result = 0;
    // The dependencies between the LPM bits are enforced only when a SuperSpeed capability was
    // found. Without one, only the reserved bits can fail a well-formed extension.
    if (superSpeedPresent) {
        // The valid bits make sense only with BESL support: 0x06 (LPM and BESL) passes, whereas
        // 0x0A (LPM and baseline valid, no BESL) is a violation.
        if (bit(kExtBesl) == 0 && bit(kExtBaselineValid) != 0) {
            LogAssertUsb2Ch9(USB2_9_6_2_1_11);
            result = kViolation;
        }
        if (bit(kExtBesl) == 0 && bit(kExtDeepValid) != 0) {
            LogAssertUsb2Ch9(USB2_9_6_2_1_12);
            result = kViolation;
        }
        if (bit(kExtLpm) == 0) {
            log.Error("USB 3 devices must be LPM capable.  LPMCapable = %d\n", bit(kExtLpm));
            LogAssertUsb3Ch9({ReqExtLpm});
            result = kViolation;
        }
    }
    // Each reserved group gets its own error line with the value shifted down to bit 0; the
    // requirement is logged once for all three further below.
    if ((attributes & kExtReserved0) != 0)
        log.Error("Bit 0 of bmAttributes field is set (Reserved = 0x%x).", attributes & kExtReserved0);
    if ((attributes & kExtReserved1) != 0)
        log.Error("Bits 7:5 of bmAttributes field are set (Reserved1 = .0x%x).", (attributes & kExtReserved1) >> 5);
    if ((attributes & kExtReserved2) != 0)
        log.Error("Bits 31:16 of bmAttributes field are set (Reserved2 = .0x%x).", (attributes & kExtReserved2) >> 16);
    if ((attributes & (kExtReserved0 | kExtReserved1 | kExtReserved2)) != 0) {
        LogAssertUsb3Ch9({ReqExtReserved});
        result = kViolation;
    }
    return result;
}

// The descriptor may be absent unless the device is a hub with a SuperSpeed capability. When
// present it is checked for any device, with header faults returning before the ID is printed.
RETURN_CODE CXhciHelper::CheckContainerID(const ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR* container,
                                          bool superSpeedPresent)
{
    ZelLogger& log = Log();
    if (container == nullptr) {
        // The device type is queried only when SuperSpeed is present, because the left operand
        // decides first.
        if (!superSpeedPresent || !HubType(GetDevice()))
            return 0;
        log.Error("No Container ID Descriptor found.  Required for all Enhanced SuperSpeed capable hubs.");
        LogAssertUsb3Ch9({ReqContainerMissing});
        return kViolation;
    }
    log.Info("Checking Container ID descriptor\n");
    if (container->bLength != kBosChecksContainerIdLength) {
        log.Error("Container ID Descriptor - Length wrong (bLength = 0x%02X, expected length = 0x%02X)\n",
                  container->bLength, kBosChecksContainerIdLength);
        LogAssertUsb3Ch9({ReqContainerLength});
        // The one check here with its own code. It survives the OR in CheckBOSDescriptor, so the
        // caller can tell a wrong container ID length even when other checks returned the plain
        // violation.
        return kWrongLength;
    }
    if (container->bDevCapabilityType != ContainerId) {
        log.Error("Container ID Descriptor - Device Capability Type wrong (bDevCapabilityType = 0x%02X)\n",
                  container->bDevCapabilityType);
        LogAssertUsb3Ch9({ReqContainerCapability});
        return kViolation;
    }
    if (container->bDescriptorType != kDeviceCapability) {
        log.Error("Container ID Descriptor - Type wrong (bDescriptorType = 0x%02X)\n", container->bDescriptorType);
        LogAssertUsb3Ch9({ReqContainerType});
        return kViolation;
    }
    RETURN_CODE result = 0;
    // Does not return, so the ID is still logged for a descriptor whose only fault is the reserved
    // byte.
    if (container->bReserved != 0) {
        log.Error("Reserved field bReserved is non-zero\n");
        LogAssertUsb3Ch9({ReqContainerReserved});
        result = kViolation;
    }
    log.Info("Container ID Descriptor - ContainerID :\n");
    std::string text;
    BytesToString(text, container->ContainerID, sizeof container->ContainerID, false);
    log.Info("%s", text.c_str());
    return result;
}

// No finding ends this check early; each test only adds to the result. CheckBOSDescriptor discards
// that result, so for a BOS check the log entries are the whole effect.
RETURN_CODE CXhciHelper::CheckPlatformDescriptor(const FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR* platform)
{
    ZelLogger& log = Log();
    log.Info("\nChecking Platorm Descriptor\n");
    if (platform == nullptr)
        return 0;
    RETURN_CODE result = 0;
    // Longer descriptors pass; only one shorter than the 20 fixed bytes is a violation.
    if (platform->bLength < kPlatformMinLength) {
        LogAssertUsb3Ch9({ReqPlatformLength});
        result = kViolation;
    }
    if (platform->bDescriptorType != kDeviceCapability) {
        LogAssertUsb3Ch9({ReqPlatformType});
        result = kViolation;
    }
    if (platform->bDevCapabilityType != Platform) {
        log.Error("Platform Descriptor - Device Capability Type wrong (bDevCapabilityType = 0x%02X)\n",
                  platform->bDevCapabilityType);
        LogAssertUsb3Ch9({ReqPlatformCapability});
        result = kViolation;
    }
    if (platform->bReserved != 0) {
        log.Error("Platform Descriptor - Reserved field is not 0 (bReserved = 0x%02X)\n", platform->bReserved);
        LogAssertUsb3Ch9({ReqPlatformReserved});
        result = kViolation;
    }
    return result;
}

// An absent capability returns before the heading is logged, so the log has no PTM section at all
// in that case.
RETURN_CODE CXhciHelper::CheckPTMDescriptor(const ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR* ptm)
{
    if (ptm == nullptr)
        return 0;
    ZelLogger& log = Log();
    log.Info("\nChecking PTM Descriptor\n");
    RETURN_CODE result = 0;
    // A wrong length alone doesn't stop the check, so the type is still tested; a wrong descriptor
    // or capability type ends it.
    if (ptm->bLength != kPtmLength) {
        LogAssertUsb3Ch9({ReqPtmLength});
        result = kViolation;
    }
    if (ptm->bDescriptorType != kDeviceCapability) {
        LogAssertUsb3Ch9({ReqPtmType});
        return kViolation;
    }
    if (ptm->bDevCapabilityType != PrecisionTime) {
        log.Error("Precision Time Measurement - Device Capability Type wrong (bDevCapabilityType = 0x%02X)\n",
                  ptm->bDevCapabilityType);
        LogAssertUsb3Ch9({ReqPtmCapability});
        return kViolation;
    }
    return result;
}

// Only decodes and logs; judging the values is left to the pair checks in CheckSSPlusDescriptor.
void CXhciHelper::OutputSublinkSpeedAttribute(const FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_SPEED& attribute) const
{
    ZelLogger& log = Log();
    const Sublink s{attribute.AsUlong32};
    log.Info("  SuperSpeed Attribute ID: %u", s.ssid());
    log.Info("  Lane Speed Exponent: %u", s.exponent());
    log.Info("  Sublink Type Mode: %u (%s)", s.asymmetric() ? 1u : 0u, s.asymmetric() ? "Asymmetric" : "Symmetric");
    log.Info("  Sublink Type Direction: %u (%s)", s.transmit() ? 1u : 0u, s.transmit() ? "Transmit" : "Receive");
    log.Info("  Reserved: %u", s.reserved());
    log.Info("  Protocol Type: %u (%s)", s.protocol(), kProtocolNames[s.protocol()]);
    log.Info("  Lane Speed Mantissa: %u", s.mantissa());
}

// Logs the decoded fields first, so they appear even when a later check returns early. Only a
// wrong descriptor type or capability type returns; a wrong length is recorded and the attribute
// array is then read within what bLength really covers.
RETURN_CODE CXhciHelper::CheckSSPlusDescriptor(const FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR* ssp)
{
    if (ssp == nullptr)
        return 0;
    ZelLogger& log = Log();
    const std::uint32_t attributes = ssp->bmAttributes;
    const unsigned ssac = attributes & kSsacMask;
    const std::uint16_t functionality = ssp->wFunctionalitySupport;
    const unsigned minimumSsid = functionality & kFunctionalitySsidMask;
    // The shift binds tighter than the mask, so this takes bits 11:8, and the next line bits
    // 15:12. Example: 0x1100 means SSID 0 with one receive and one transmit lane.
    const unsigned minRx = functionality >> kMinRxLanesShift & 0xF;
    const unsigned minTx = functionality >> kMinTxLanesShift & 0xF;
    log.Info("\nChecking BOS SuperSpeed Plus Descriptor\n");
    log.Info("bmAttributes:\n");
    log.Info("\tSublink Speed Attribute Count(SSAC) = %d", ssac);
    log.Info("\tSublink Speed ID Count (SSIC) = %d", attributes >> kSsicShift & kSsicMask);
    log.Info("wFunctionalitySupport:\n");
    log.Info("\tSublink Speed Attribute ID(SSID) = %d", minimumSsid);
    log.Info("\tMinRxLaneCount = %d\n", minRx);
    log.Info("\tMinTxLaneCount = %d\n", minTx);

    RETURN_CODE result = 0;
    // SSAC counts from zero, hence the + 1: an SSAC of 3 declares four attributes and needs 16
    // bytes after the header.
    const unsigned expected = kSspHeader + 4 * (ssac + 1);
    if (ssp->bLength != expected) {
        log.Error("bLength = %d, expected %d", ssp->bLength, expected);
        LogAssertUsb3Ch9({ReqSspLength});
        result = kViolation;
    }
    if (ssp->bDescriptorType != kDeviceCapability) {
        LogAssertUsb3Ch9({ReqSspType});
        return kViolation;
    }
    if (ssp->bDevCapabilityType != SuperSpeedPlus) {
        log.Error("SuperSpeedPlus - Device Capability Type wrong (bDevCapabilityType = 0x%02X)\n",
                  ssp->bDevCapabilityType);
        LogAssertUsb3Ch9({ReqSspCapability});
        return kViolation;
    }
    if (ssp->bReserved != 0 || ssp->wReserved != 0) {
        log.Error("A reserved field is non-zero: bReserved = %u, wReserved = %u.", ssp->bReserved, static_cast<unsigned>(ssp->wReserved));
        LogAssertUsb3Ch9({ReqSspReserved});
        result = kViolation;
    }
    // Example: 0x00000023 is SSAC 3 and SSIC 1 with nothing reserved set, while 0x00000200 sets
    // the lowest reserved bit and is logged as 1 after the shift by 9.
    if ((attributes & kSspAttributesReserved) != 0) {
        log.Error("Reserved sub of bmAttributes is non-zero (bmAttributes.Reserved = %u", attributes >> 9);
        LogAssertUsb3Ch9({ReqSspAttributesReserved});
        result = kViolation;
    }

    // The attributes at hand: as many as declared, and no more than bLength holds.
    const std::size_t held = ssp->bLength > kSspHeader ? (ssp->bLength - kSspHeader) / 4 : 0;
    // Example: SSAC 3 declares four attributes, but a bLength of the header plus 8 holds two, so
    // count is 2. A bLength that does not exceed the header gives 0, and the loops below then do
    // nothing.
    const std::size_t count = std::min<std::size_t>(ssac + 1, held);
    std::vector<Sublink> sublinks(count);
    // The attributes follow the fixed header directly. They are copied out bytewise because
    // nothing guarantees that this position in the block is aligned for a 32-bit read.
    const auto* words = reinterpret_cast<const std::uint8_t*>(ssp) + kSspHeader;
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&sublinks[i].word, words + 4 * i, 4);

    // Finds the first attribute with the minimum SSID; as a pair shares its SSID, that is normally
    // the receive half. An empty array also ends up in the error branch.
    const auto minimum = std::find_if(sublinks.begin(), sublinks.end(),
                                      [&](const Sublink& s) { return s.ssid() == minimumSsid; });
    if (minimum != sublinks.end()) {
        log.Info("Found minimum SSID value in bmSublinkSpeedAttr[%d].", static_cast<int>(minimum - sublinks.begin()));
    } else {
        log.Error("Could not find minimum SSID in Sublink Speed Attribute Array.");
        LogAssertUsb3Ch9({ReqSspMinimumSsid});
        result = kViolation;
    }
    // Bits 7:4, between the SSID and the lane counts, have to be zero; they are shifted down so
    // that the log shows the bare field value.
    if ((functionality & kFunctionalityReservedMask) != 0) {
        log.Error("Reserved field of wFunctionalitySupport are is zero (pDevCap->wFunctionalitySupport.Reserved = %u",
                  (functionality & kFunctionalityReservedMask) >> kFunctionalityReservedShift);
        LogAssertUsb3Ch9({ReqSspFunctionalityReserved});
        result = kViolation;
    }
    if (minRx != 1 && minRx != 2) {
        log.Error("Minimum Rx Lanes field of wFunctionalitySupport is invalid "
                  "(pDevCap->wFunctionalitySupport.MinRxLaneCount = %u).  Must be 1 or 2.",
                  minRx);
        LogAssertUsb3Ch9({ReqSspRxLanes});
        result = kViolation;
    }
    if (minTx != 1 && minTx != 2) {
        log.Error("Minimum Rx Lanes field of wFunctionalitySupport is invalid "
                  "(pDevCap->wFunctionalitySupport.MinTxLaneCount = %u).  Must be 1 or 2.",
                  minTx);
        LogAssertUsb3Ch9({ReqSspTxLanes});
        result = kViolation;
    }
    // Separate from the range checks, since both counts can be valid and still differ: 0x2100 asks
    // for one receive lane but two transmit lanes.
    if (minRx != minTx) {
        log.Fail("MinRxLaneCount and MinRxLaneCount are not equal.\n");
        LogAssertUsb3Ch9({ReqLaneCounts});
        result = kViolation;
    }

    // Tells a truncated array apart from a general length mismatch. A bLength that is too large
    // fails the length check above but not this one.
    if (count < static_cast<std::size_t>(ssac) + 1) {
        log.Fail("The Sublink Speed Attribute array holds %u of the %u attributes SSAC declares.\n",
                 static_cast<unsigned>(count), ssac + 1);
        result = kViolation;
    }
    // Receive and transmit attributes come in pairs.
    for (std::size_t j = 0; j < count; j += 2) {
        // The even index is taken as the receive half and the odd one after it as the transmit
        // half. The direction bits are verified below, not used to sort the attributes.
        const Sublink& rx = sublinks[j];
        log.Info("Sublink Speed Attribute[%u] (Rx):", static_cast<unsigned>(j));
        OutputSublinkSpeedAttribute({rx.word});
        // Reached with an odd count, for example SSAC 2 with three attributes held: index 2 has no
        // partner. The test has to come before the transmit attribute is read, which would lie
        // past the end of the vector.
        if (j + 1 >= count) {
            log.Fail("Sublink Speed Attribute[%u] (Rx) has no transmit attribute to pair with.\n",
                     static_cast<unsigned>(j));
            LogAssertUsb3Ch9({ReqSublinkPair});
            result = kViolation;
            break;
        }
        const Sublink& tx = sublinks[j + 1];
        log.Info("Sublink Speed Attribute[%u] (Tx):", static_cast<unsigned>(j + 1));
        OutputSublinkSpeedAttribute({tx.word});
        // Each violation with its requirements (a second one of 0: none).
        const struct {
            // Evaluated for both halves before anything is logged. For 0x000A4030 and 0x000A40B0
            // every entry is false: they differ only in bit 7, which is clear in the receive half
            // and set in the transmit half, as required. Swapping the two would fail the direction
            // entry alone.
            bool violated;
            unsigned requirement;
            unsigned second;
        } pairChecks[] = {
            {rx.ssid() != tx.ssid(), ReqSublinkPair, 0},
            {rx.exponent() != tx.exponent(), ReqLaneSpeeds, ReqSublinkExponent},
            {rx.asymmetric() || tx.asymmetric(), ReqSymmetricLanes, ReqSublinkSymmetric},
            {rx.transmit() || !tx.transmit(), ReqSublinkPair, 0},
            {rx.reserved() != 0 || tx.reserved() != 0, ReqSublinkReserved, 0},
            {rx.protocol() > 1 || tx.protocol() > 1, ReqSublinkProtocolReserved, 0},
            {rx.protocol() != tx.protocol(), ReqSublinkProtocol, 0},
            {rx.mantissa() != tx.mantissa(), ReqLaneSpeeds, ReqSublinkMantissa},
        };
        // Every violated entry is logged, not just the first, so one bad pair can yield several
        // requirements. The loop then goes on to the next pair.
        for (const auto& check : pairChecks) {
            if (!check.violated)
                continue;
            LogAssertUsb3Ch9({check.requirement});
            // Zero can mark "no second requirement" because no number in the requirement list is
            // 0.
            if (check.second != 0)
                LogAssertUsb3Ch9({check.second});
            result = kViolation;
        }
    }
    return result;
}
