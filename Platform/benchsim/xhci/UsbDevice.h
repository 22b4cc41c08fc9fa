#pragma once
// A USB device as the bus sees it: its device state (attached, default,
// addressed, configured, suspended), its descriptors and the standard
// requests of the USB 2.0 and USB 3.x definitions, answered on its default
// pipe. A generic device (this class) NAKs its IN endpoints and takes OUT
// data; hubs and the compliance test device add their own requests.
#include "benchsim/xhci/UsbDescriptorSet.h"
#include "benchsim/xhci/UsbSpeed.h"
#include "benchsim/xhci/UsbWire.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

class UsbEnvironment;
class UsbHub;

enum class UsbDeviceState : std::uint8_t { Attached, Default, Address, Configured };

class UsbDevice {
public:
    UsbDevice(UsbEnvironment& environment, std::string name, UsbSpeed speed, UsbDescriptorSet descriptors);
    virtual ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    const std::string& name() const noexcept { return m_Name; }
    UsbSpeed speed() const noexcept { return m_Speed; }
    UsbDeviceState state() const noexcept { return m_State; }
    std::uint8_t address() const noexcept { return m_Address; }
    std::uint8_t configuration() const noexcept { return m_Configuration; }
    bool suspended() const noexcept { return m_Suspended; }
    const UsbDescriptorSet& descriptors() const noexcept { return m_Descriptors; }
    // Whether its USB 2.0 extension capability offers L1.
    bool lpmCapable() const;
    bool remoteWakeEnabled() const noexcept { return m_RemoteWakeEnabled; }
    // Whether its upstream port accepts the port's request to enter U2: U2 is enabled on it, or it
    // accepts link power management whatever its enables (as an exerciser playing a device may).
    bool acceptsU2() const noexcept { return m_U2Enabled || m_AcceptsLinkPm; }
    void acceptLinkPm(bool accept) noexcept { m_AcceptsLinkPm = accept; }
    // The operator's wake button: a suspended device with remote wake armed
    // (an Enhanced SuperSpeed function's, else the device's) asks to wake.
    // The function that wakes; 0 for a USB 2 device; none when it stays asleep.
    std::optional<std::uint8_t> wakeRequest() const;
    virtual UsbHub* asHub() { return nullptr; }
    // Whether the device faults of the bench apply to it.
    virtual bool faultTarget() const { return true; }
    virtual void describe(std::ostream& out, const std::string& indent) const;

    // Bus events.
    virtual void busReset();
    virtual void powerLost();
    void setSuspended(bool suspended);

    // A control transfer to this device's default pipe; outData is the data stage of an OUT request.
    usb_wire::Reply control(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData);
    // A bulk, interrupt or isochronous transaction on one of its endpoints.
    virtual usb_wire::Reply transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData,
                                     std::size_t inLength);

protected:
    virtual usb_wire::Reply classRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData);
    virtual usb_wire::Reply vendorRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData);
    // The device descriptor as sent: the stored one, or one with a wrong length under the fault.
    virtual Bytes deviceDescriptor() const;
    // Whether an endpoint exists in the active configuration (endpoint 0 always does).
    bool hasEndpoint(std::uint8_t endpointAddress) const;
    bool halted(std::uint8_t endpointAddress) const { return m_Halted.contains(endpointAddress); }
    void refuse(std::string_view why) const;
    void note(std::string_view text) const;

    UsbEnvironment& m_Environment;
    UsbDescriptorSet m_Descriptors;

private:
    usb_wire::Reply standardRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData);
    usb_wire::Reply getDescriptor(const usb_wire::Setup& setup);
    usb_wire::Reply getStatus(const usb_wire::Setup& setup);
    usb_wire::Reply feature(const usb_wire::Setup& setup, bool set);
    usb_wire::Reply setAddress(const usb_wire::Setup& setup);
    usb_wire::Reply setConfiguration(const usb_wire::Setup& setup);

    const std::string m_Name;
    const UsbSpeed m_Speed;
    UsbDeviceState m_State = UsbDeviceState::Attached;
    std::uint8_t m_Address = 0;
    std::uint8_t m_Configuration = 0;
    bool m_Suspended = false;
    bool m_RemoteWakeEnabled = false;
    bool m_U1Enabled = false;
    bool m_U2Enabled = false;
    bool m_AcceptsLinkPm = false;
    bool m_LtmEnabled = false;
    std::uint8_t m_TestMode = 0;
    std::set<std::uint8_t> m_Halted;
    std::map<std::uint8_t, std::uint8_t> m_AlternateSettings;
    std::set<std::uint8_t> m_SuspendedFunctions;
    std::set<std::uint8_t> m_WakeFunctions;
};
