#pragma once
// One root port of the xHCI controller model: PORTSC, PORTPMSC, PORTLI and
// PORTHLPMC as the xHCI definition has them: write-1-to-clear change bits,
// PED written with 1 to disable the port, PR and WPR starting resets that end
// on the bench clock, link state writes with the LWS strobe, the speed of
// what is attached.
#include "groundwork/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

class UsbDevice;
class UsbEnvironment;
class UsbLinkTunnel;

class XhciRootPort {
public:
    XhciRootPort(UsbEnvironment& environment, std::string name, std::uint8_t number, bool usb3);

    std::uint8_t number() const { return m_Number; }
    bool usb3() const { return m_Usb3; }
    const std::string& name() const { return m_Name; }
    UsbDevice* attached() const { return m_Device; }
    void attach(UsbDevice* device) { m_Device = device; }
    void setRemovable(bool removable) { m_Removable = removable; }
    // Replaces the attached device by another: a disconnect and a connect.
    bool reattach(UsbDevice& from, UsbDevice& to);

    std::uint32_t portsc();
    void writePortsc(std::uint32_t value);
    std::uint32_t pmsc();
    void writePmsc(std::uint32_t value);
    std::uint32_t li();
    std::uint32_t hlpmc() const { return m_Hlpmc; }
    void writeHlpmc(std::uint32_t value) { m_Hlpmc = value; }

    // Host controller reset: the port as at power-on; with port power control its power is off.
    void hostReset(bool portPowerControl);
    // A suspended device that asks to wake takes the link out of U3 (an
    // Enhanced SuperSpeed link to U0, a USB 2 port to Resume) with a link
    // state change; the function that woke, or none.
    std::optional<std::uint8_t> remoteWake();
    // The device a packet on this port reaches now, an idle link in U2 woken by the packet; null
    // when none can.
    UsbDevice* reachable();

    // A USB 3 port whose link a USB4 tunnel carries: the tunnel it reports to, and its state as
    // the port's cable (a port starts with its cable in).
    void setTunnel(UsbLinkTunnel* tunnel) { m_Tunnel = tunnel; }
    UsbLinkTunnel* tunnel() const { return m_Tunnel; }
    void setCable(bool in);
    // The link state as its ends see it (a reset in progress included); nothing while no link is trained.
    std::optional<std::uint32_t> trainedLinkState();

private:
    void settle();
    // The link trained at its connection: the U2 timer starts, the tunnel hears of it.
    void linkTrained();
    void connect();
    void disconnect();
    void power(bool on);
    void writeLinkState(std::uint32_t state);
    void note(const std::string& text) const;

    UsbEnvironment& m_Environment;
    const std::string m_Name;
    const std::uint8_t m_Number;
    const bool m_Usb3;
    UsbDevice* m_Device = nullptr;
    bool m_Removable = true;
    bool m_Powered = false;
    bool m_Connected = false;
    bool m_Enabled = false;
    std::uint32_t m_Link = 4;
    std::uint32_t m_Changes = 0;
    std::uint32_t m_Indicator = 0;
    std::uint32_t m_Wake = 0;
    std::optional<Clock::time_point> m_ResetDone;
    bool m_WarmReset = false;
    std::optional<Clock::time_point> m_LinkDone;
    std::uint32_t m_PendingLink = 0;
    std::uint32_t m_Pmsc = 0;
    std::uint32_t m_Hlpmc = 0;
    UsbLinkTunnel* m_Tunnel = nullptr;
    bool m_CableIn = true;
    // Since when the link has carried no traffic (its U2 inactivity timer).
    Clock::time_point m_IdleSince{};
    // The link state a warm reset was requested in.
    std::uint32_t m_ResetFrom = 0;
};
