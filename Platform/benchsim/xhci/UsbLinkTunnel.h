#pragma once
// The USB4 tunnel that carries the link of a USB 3 port (an xHCI root port or a hub's downstream
// port): the port tells it what happens on its link, and the tunnel puts it in the trace.
#include <cstddef>
#include <cstdint>

// One transaction to or from a device behind the port.
struct UsbTraffic {
    std::uint8_t address = 0;
    // With its direction bit (0x80 IN); 0 for the default control pipe.
    std::uint8_t endpoint = 0;
    std::uint32_t bytes = 0;
};

class UsbLinkTunnel {
public:
    virtual ~UsbLinkTunnel() = default;
    // The link trains: at connection, or after a warm reset requested in link state `from`. False
    // when the tunnel does not carry the training, which leaves the link untrained.
    virtual bool trained(bool warm, std::uint8_t from) = 0;
    // The link went through a hot reset back to U0.
    virtual void hotReset() = 0;
    virtual void traffic(const UsbTraffic& traffic) = 0;
    // Whether a data packet with a payload of `bytes` reaches the far end whole, sent towards the
    // device (`downstream`) or from it.
    virtual bool carriesData(std::size_t bytes, bool downstream) const = 0;
};
