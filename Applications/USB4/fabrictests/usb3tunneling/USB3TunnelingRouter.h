#pragma once
// The USB3 view of one router of a chapter 9 set-up: its first USB3 Up and USB3 Down adapters,
// found once and kept, and the connection manager's side of the USB3 bandwidth allocation
// handshake on one of its USB3 Down adapters.
#include "fabrictests/setup/TunnelingRouter.h"
#include "fabricsvc/texts/USB4Values.h"

#include <cstdint>

class USB3TunnelingRouter : public TunnelingRouter
{
public:
    // Both adapters unknown (0xFF) until the first search.
    explicit USB3TunnelingRouter(const Router& router);
    ~USB3TunnelingRouter() override;

    // The first adapter of the type (USB3 Down or USB3 Up) in adapter order, kept; false when
    // there is none or the type is neither.
    bool findAvailableUSB3Adapter(EUSB4AdapterType type);
    // The kept adapter, searched for while there is none; 0xFF when there is none.
    std::uint8_t getAvailableUSB3Up();
    std::uint8_t getAvailableUSB3Down();
    // Forgets the kept adapter of that adapter's kind.
    void clearAvailableUSB3Adapter(std::uint8_t adapterNumber);
    // Requests USB3 bandwidth on the USB3 Down adapter and, once the host controller has
    // acknowledged, allocates the fixed amount; throws "USB 3.2 tunnel setup failed." without
    // an acknowledgement, the request withdrawn first.
    void setUSB3BandwidthAllocation(const char* route, std::uint8_t adapterNumber);

    std::uint8_t m_availableUSB3Up;
    std::uint8_t m_availableUSB3Down;
};
