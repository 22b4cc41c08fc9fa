#pragma once
// The compliance test device (a MUTT of the USB 2 or SuperSpeed kind): its
// vendor requests (endpoint resource table, endpoint changes, transfer counts,
// version, control loopback, error-injection rates) and its configurable
// endpoints, which loop data back from an OUT endpoint to its partner.
#include "benchsim/xhci/UsbDevice.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

// One endpoint of the device's resource table.
struct ComplianceEndpointShape {
    std::uint8_t address = 0x01;
    std::uint8_t partner = 1;
    std::uint8_t capabilityFlags = 0x27; // loopback and the three capability bits
    std::uint8_t responseModes = 0x0F;
    // Supported transfer types: bulk, interrupt, isochronous, control.
    std::uint16_t bulkMaxPacket = 512;
    std::uint16_t interruptMaxPacket = 1024;
    std::uint16_t isochronousMaxPacket = 1024;
    std::uint16_t controlMaxPacket = 0; // 0: not supported
    std::uint8_t maxBurst = 15;
    std::uint8_t maxMult = 2;
};

class ComplianceTestDevice : public UsbDevice {
public:
    ComplianceTestDevice(UsbEnvironment& environment, std::string name, UsbSpeed speed, UsbIdentity identity,
                         std::vector<ComplianceEndpointShape> endpoints);

    // Two loopback pairs: OUT 1 with IN 1, OUT 2 with IN 2, sized for the speed.
    static std::vector<ComplianceEndpointShape> DefaultEndpoints(UsbSpeed speed);
    // A MUTT: vendor 0x045E, product 0x078F, class 0xDC, subclass 1, protocol 3.
    static UsbIdentity DefaultIdentity(UsbSpeed speed);

    std::uint32_t transferCount(std::size_t index) const;
    const Bytes& controlLoopback() const { return m_ControlData; }

    usb_wire::Reply transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData,
                             std::size_t inLength) override;

protected:
    usb_wire::Reply vendorRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData) override;

private:
    struct Endpoint {
        ComplianceEndpointShape shape;
        bool enabled = true;
        bool loopback = false;
        std::uint8_t address = 0;
        std::uint8_t type = 2; // bulk
        std::uint16_t maxPacket = 0;
        std::uint32_t pattern = 0;
        std::uint8_t responseMode = 0;
        std::uint32_t transfers = 0;
        std::deque<Bytes> queued;
    };

    Bytes resourceTable() const;
    usb_wire::Reply changeEndpoint(const usb_wire::Setup& setup, std::span<const std::uint8_t> data);
    Endpoint* endpointAt(std::uint8_t address);
    // Whether an injected response rate or mode refuses the transaction, and how.
    std::optional<usb_wire::Reply> injected(const Endpoint& endpoint) const;

    std::vector<Endpoint> m_Endpoints;
    Bytes m_ControlData;
    std::uint16_t m_Validation = 0;
    // Rates set by the error-injection requests, by request and index.
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint16_t> m_Rates;
};
