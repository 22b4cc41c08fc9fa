#pragma once
// The lane adapter and USB4 port capability fields that the link, lane and
// CLx procedures and the set-up's routers read and write, with the one-dword
// accesses they are read through. Offsets are dwords from the capability's
// start; a field is a mask and its shift.
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linkfields {

struct Field
{
    std::uint32_t mask;
    unsigned shift;
    constexpr std::uint32_t get(std::uint32_t dword) const { return (dword & mask) >> shift; }
    constexpr std::uint32_t put(std::uint32_t dword, std::uint32_t value) const
    {
        return (dword & ~mask) | ((value << shift) & mask);
    }
};

constexpr Field FlagAt(unsigned bit) { return Field{1u << bit, bit}; }

// Adapter configuration space.
inline constexpr std::uint16_t ADP_CS_1 = 1;
inline constexpr Field kFirstCapabilityPointer{0x000000FF, 0};
inline constexpr std::uint16_t ADP_CS_2 = 2;
inline constexpr Field kAdapterType{0x00FFFFFF, 0};
inline constexpr std::uint32_t kLaneAdapterType = 0x000001;
inline constexpr std::uint16_t ADP_CS_3 = 3;
inline constexpr Field kHecError = FlagAt(29);
inline constexpr Field kSharedBufferingCapable = FlagAt(31);
inline constexpr std::uint16_t ADP_CS_4 = 4;
inline constexpr std::uint16_t ADP_CS_5 = 5;
inline constexpr Field kHecErrorEnable = FlagAt(29);
// Whole-dword counts: packets dropped for an uncorrectable header (HEC) or credit record (ECC) error.
inline constexpr std::uint16_t ADP_CS_6 = 6;
inline constexpr std::uint16_t ADP_CS_8 = 8;
inline constexpr Field kLock = FlagAt(31);

// A capability header: its ID and the pointer to the next one.
inline constexpr Field kCapabilityId{0x0000FF00, 8};
inline constexpr Field kNextCapability{0x000000FF, 0};

// Lane adapter capability, dword 0.
inline constexpr std::uint16_t LANE_CS_0 = 0;
inline constexpr Field kSupportedSpeeds{0x000F0000, 16};
inline constexpr Field kSupportedWidths{0x00300000, 20};
inline constexpr Field kSupportedAsymmetric{0x00C00000, 22};
inline constexpr Field kCl0sSupport = FlagAt(26);
inline constexpr Field kCl1Support = FlagAt(27);
inline constexpr Field kCl2Support = FlagAt(28);
inline constexpr std::uint32_t kSupportsGen4 = 1u << 17;
inline constexpr std::uint32_t kSupportsGen3 = 1u << 18;
inline constexpr std::uint32_t kSupportsGen2 = 1u << 19;
inline constexpr std::uint32_t kSupportsX1 = 1u << 20;
inline constexpr std::uint32_t kSupportsX2 = 1u << 21;
inline constexpr std::uint32_t kSupports3Tx = 1u << 22;
inline constexpr std::uint32_t kSupports3Rx = 1u << 23;

// Lane adapter capability, dword 1. Target Link Width and Target Asymmetric
// Link overlap (bits 9:4 and 7:6): each write names the one it means.
inline constexpr std::uint16_t LANE_CS_1 = 1;
inline constexpr Field kTargetSpeed{0x0000000F, 0};
inline constexpr Field kTargetWidth{0x000003F0, 4};
inline constexpr Field kTargetAsymmetric{0x000000C0, 6};
inline constexpr Field kCl0sEnable = FlagAt(10);
inline constexpr Field kCl1Enable = FlagAt(11);
inline constexpr Field kCl2Enable = FlagAt(12);
inline constexpr std::uint32_t kClxEnables = 0x00001C00;
inline constexpr Field kLaneDisable = FlagAt(14);
inline constexpr Field kCurrentSpeed{0x000F0000, 16};
inline constexpr Field kCurrentWidth{0x03F00000, 20};
inline constexpr Field kAdapterState{0x3C000000, 26};
inline constexpr Field kPmSecondary = FlagAt(30);

// LANE_ADP_CS_2: the logical layer errors the lane detected (cleared by a read), and the cases
// it reports with ERR_LINK (writable only for the cases the lane supports).
inline constexpr std::uint16_t LANE_CS_2 = 2;
inline constexpr Field kErrorOse = FlagAt(1);
inline constexpr Field kErrorTe = FlagAt(2);
inline constexpr Field kErrorDbe = FlagAt(4);
inline constexpr Field kErrorEnables{0x007F0000, 16};
inline constexpr Field kErrorEnableOse = FlagAt(17);
inline constexpr Field kErrorEnableTe = FlagAt(18);

// USB4 port capability.
inline constexpr std::uint16_t PORT_CS_18 = 18;
inline constexpr Field kBondingEnabled = FlagAt(8);
inline constexpr Field kTbt3CompatibleMode = FlagAt(9);
inline constexpr Field kClxProtocolSupport = FlagAt(10);
inline constexpr Field kRsFecGen2 = FlagAt(11);
inline constexpr Field kRsFecGen3 = FlagAt(12);
inline constexpr Field kCableGen3 = FlagAt(20);
inline constexpr Field kCableGen4 = FlagAt(21);
inline constexpr Field kCableAsymmetric = FlagAt(22);
inline constexpr std::uint16_t PORT_CS_19 = 19;
inline constexpr Field kDownstreamPortReset = FlagAt(0);
inline constexpr Field kRequestRsFecGen2 = FlagAt(1);
inline constexpr Field kRequestRsFecGen3 = FlagAt(2);
inline constexpr Field kInterDomain = FlagAt(4);
inline constexpr Field kStartAsymmetric = FlagAt(24);

// TMU adapter capability.
inline constexpr std::uint16_t TMU_ADP_CS_6 = 6;
inline constexpr Field kDisableTimeSync = FlagAt(1);

// Router configuration space, dword 1.
inline constexpr std::uint16_t ROUTER_CS_1 = 1;
inline constexpr Field kUpstreamAdapter{0x00003F00, 8};
inline constexpr Field kMaxAdapter{0x000FC000, 14};

inline constexpr std::uint8_t kNoAdapter = 255;
inline constexpr char kPort[] = "PORT";
inline constexpr char kDevice[] = "DEVICE";

// A route text as the HAL takes it.
inline std::string RouteText(sv_wrapper route) { return route.str(); }

// One dword of an adapter's space; a failed read throws the HAL's exception.
inline std::uint32_t ReadPort(const std::string& route, std::uint8_t adapter, std::uint16_t offset)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), adapter, kPort, offset, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

inline std::uint32_t ReadRouter(const std::string& route, std::uint16_t offset)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), 0, kDevice, offset, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

// Only the field's bits change.
inline void WritePortField(const std::string& route, std::uint8_t adapter, std::uint16_t offset, Field field,
                           std::uint32_t value)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), adapter, kPort, offset, field.put(0, value), field.mask,
                                           false);
}

// The whole dword, as read before.
inline void WritePortDword(const std::string& route, std::uint8_t adapter, std::uint16_t offset, std::uint32_t value)
{
    HALWriteDwordToUSB4ConfigSpace(route.c_str(), adapter, kPort, offset, value, nullptr);
}

// The dword offset of a register of the adapter's capability (found by walking its list).
inline std::uint16_t CapabilityRegister(const std::string& route, std::uint8_t adapter, ECapabilityID id,
                                        std::uint16_t dword)
{
    return static_cast<std::uint16_t>(findCapabilityPointer(route.c_str(), adapter, id) + dword);
}

inline std::uint16_t LaneRegister(const std::string& route, std::uint8_t adapter, std::uint16_t dword)
{
    return CapabilityRegister(route, adapter, LANE_CAPABILITY, dword);
}

// The lane adapter capability's offset, or the first capability pointer when the list has none.
inline std::uint16_t LaneCapabilityOrFirst(const std::string& route, std::uint8_t adapter)
{
    const unsigned char lane = findCapabilityPointer(route.c_str(), adapter, LANE_CAPABILITY);
    return lane != 0 ? lane : static_cast<std::uint16_t>(kFirstCapabilityPointer.get(ReadPort(route, adapter, ADP_CS_1)));
}

inline std::uint16_t PortRegister(const std::string& route, std::uint8_t adapter, std::uint16_t dword)
{
    return CapabilityRegister(route, adapter, USB4_PORT_CAPABILITY, dword);
}

struct AdapterType
{
    std::uint8_t adapter;
    std::uint32_t type;
};
inline constexpr std::uint32_t kAddressErrorType = 0xDEAD02;

// Every adapter from 1 to Max Adapter with its type; one that answers with an
// address error is given 0xDEAD02.
inline std::vector<AdapterType> ReadAdapterTypes(const std::string& route, bool passive)
{
    std::vector<AdapterType> adapters;
    const auto maxAdapter = kMaxAdapter.get(ReadRouter(route, ROUTER_CS_1));
    for (std::uint32_t i = 1; i <= maxAdapter; ++i) {
        const auto adapter = static_cast<std::uint8_t>(i);
        unsigned int value = 0;
        EUSB4EventCode code = NO_ERROR;
        HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), adapter, kPort, ADP_CS_2, &value, &code, passive);
        adapters.push_back({adapter, code == NO_ERROR ? kAdapterType.get(value) : kAddressErrorType});
    }
    return adapters;
}

} // namespace linkfields
