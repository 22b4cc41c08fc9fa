#pragma once
// A USB Type-C Bridge: one interface of class 0x12 with a Bridge Capability
// descriptor and an interrupt IN endpoint. The host sends it UCSI commands by
// a class request to the interface; the bridge tells of each finished
// command, and of its start, with an 8-byte notification on the endpoint.
#include "benchsim/xhci/UsbDevice.h"

#include <cstdint>

class TypeCBridge : public UsbDevice {
public:
    // ppm: whether its Bridge Capability descriptor offers a PPM.
    TypeCBridge(UsbEnvironment& environment, std::string name, UsbSpeed speed, const UsbIdentity& identity, bool ppm);

    static constexpr std::uint8_t kNotificationEndpoint = 0x81;
    static UsbDescriptorSet Descriptors(UsbSpeed speed, const UsbIdentity& identity, bool ppm);

    void busReset() override;
    usb_wire::Reply transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData,
                             std::size_t inLength) override;

protected:
    usb_wire::Reply classRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData) override;

private:
    // Notifications waiting on the interrupt endpoint.
    unsigned m_Pending = 1;
};
