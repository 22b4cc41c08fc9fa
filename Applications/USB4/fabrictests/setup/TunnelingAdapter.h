#pragma once
// One adapter of a tunnelling router: its number and type, the route of its
// router, and the configuration-space offset of its lane adapter capability
// (lane adapters) or adapter capability (protocol adapters).
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <map>

// Chooses the protocol word of the capability messages: "DP" for 0, "USB3" otherwise.
enum TunnelingProtocolKind : std::uint32_t
{
    PROTOCOL_KIND_DP = 0,
    PROTOCOL_KIND_USB3 = 1,
    PROTOCOL_KIND_PLAIN = 2,
};

class TunnelingAdapter
{
public:
    // Type 0, both offsets 0, no HopIDs, plain protocol kind.
    TunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText);
    // Virtual so that a router can free its adapters of every kind through this type.
    virtual ~TunnelingAdapter();

    // Finds the lane adapter capability; writes "Lane capability not found"
    // and throws the bare status 0x20000000 when there is none.
    void initLaneCapabilityOffset();
    // Finds the adapter capability; throws "%s capability not found".
    void initCapabilityOffset();

    std::uint8_t m_adapterNumber;
    EUSB4AdapterType m_adapterType;
    // The owning router's route in HAL text form.
    CSafeString m_routeString;
    std::uint16_t m_capabilityOffset;
    std::uint16_t m_laneCapabilityOffset;
    // HopID pairs of the DP paths the DP tunnelling chapter configures here.
    std::map<std::int32_t, std::uint32_t> m_hopIds;
    TunnelingProtocolKind m_protocolKind;
    // The Maximal Lane Count code of a DP OUT adapter's DP_LOCAL_CAP, as the DP checks last recorded it.
    int m_localCapLaneCount;
};

class USB3TunnelingAdapter : public TunnelingAdapter
{
public:
    USB3TunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText);

    // A USB3 Gen X adapter (down or up); no hardware access.
    bool isUSB3AdapterAvailable() const;
};
