#pragma once
// A USB4 router as the connection manager meets it: its router configuration
// space (ROUTER_CS_n and its capabilities: the TMU; on a TBT3 router and a
// TBT3-compatible one the vendor capability with VSEC ID 6, on the latter also
// Vendor Specific Capability 1 with its SPI flash) and its adapters by number.
// ROUTER_CS_7 and 8 hold its UUID, CS_7 the upper half. It keeps the
// topology ID and depth software writes, sets Router Ready a while after the
// write that makes the topology ID valid and Configuration Ready a while after
// Configuration Valid, and a version 2 router reports each with a ROP_CMPLT
// notification.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/BitBangedFlash.h"
#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/fabric/NotificationSequence.h"
#include "benchsim/fabric/RouterOperations.h"
#include "benchsim/fabric/Tmu.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Fabric;

extern const FaultSwitch kRouterReadyNeverSet;
extern const FaultSwitch kRopCmpltMissing;
extern const FaultSwitch kBondingNeverEnabled;
extern const FaultSwitch kLockNotSetOnDisconnect;
extern const FaultSwitch kDfpFieldsKept;
extern const FaultSwitch kConfigurationReadyNeverSet;
extern const FaultSwitch kVsc1Missing;
extern const FaultSwitch kFlashFixedValuesWrong;
extern const FaultSwitch kUsb3DownAdapterMissing;

class Router
{
public:
    Router(Fabric& fabric, const RouterSpec& spec, const Route& route, bool host);
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    Fabric& fabric() const noexcept { return m_Fabric; }
    const RouterSpec& spec() const noexcept { return m_Spec; }
    const Route& route() const noexcept { return m_Route; }
    const std::string& name() const noexcept { return m_Name; }
    // A spare router of the same adapters takes this one's place (the operator's "replace").
    void takeSpec(const RouterSpec& spare);
    bool isHost() const noexcept { return m_Host; }
    unsigned version() const noexcept { return m_Spec.variant == RouterVariant::Tbt3 ? 1 : m_Spec.version; }
    std::uint16_t productId() const;
    // A TBT3 router, or a TBT3-compatible USB4 router: the vendor capability with VSEC ID 6.
    bool hasVsec6() const noexcept { return m_Spec.variant == RouterVariant::Tbt3 || m_Spec.tbt3Compatible; }
    bool tbt3Compatible() const noexcept { return m_Spec.tbt3Compatible; }
    // A planted fault: reserved bits of the router and its adapters read 1.
    bool reservedBitsSet() const;
    // Who its DROM belongs to (form, identity, a TBT3-compatible router's adapter entries), and
    // the DROM faults switched on that concern it.
    DromOwner dromOwner() const;
    DromFaults dromFaults() const;
    // Whether VSEC 6 holds the port of `lane0` in Downstream Port Reset.
    bool vsecPortResetHeld(const Adapter& lane0) const;
    // Whether VSEC 6 asks for RS-FEC at `generation` on the port of `lane0`; true without VSEC 6.
    bool vsecRsFecRequested(const Adapter& lane0, unsigned generation) const;
    std::uint8_t maxAdapter() const noexcept { return static_cast<std::uint8_t>(m_Adapters.size() - 1); }
    // Null for numbers without an adapter.
    Adapter* adapter(unsigned number) const;
    // What the bench says of protocol adapter `number`; null for any other adapter.
    const ProtocolAdapterSpec* protocolSpec(unsigned number) const;
    const std::vector<std::unique_ptr<Adapter>>& adapters() const noexcept { return m_Adapters; }
    // The adapter requests reach it by: its upstream lane adapter, or the
    // host router's host interface adapter.
    std::uint8_t upstreamAdapter() const noexcept { return m_UpstreamAdapter; }

    // Back to the state it has at power-on.
    void powerOn(Clock::time_point now);
    // A host router reset: back to power-on, but for its lane adapters' Target
    // Link Speed and Request RS-FEC bits, which it keeps unless `loseLinkSettings`.
    void resetKeepingLinkSettings(Clock::time_point now, bool loseLinkSettings);
    // The link of a downstream port went down: its lane adapters take their
    // link fields' reset values (Adapter::reloadLinkFields) and lock, so
    // nothing passes until the connection manager unlocks them.
    void portLinkLost(Adapter& lane0);
    bool topologyIdValid() const;
    std::uint32_t notificationTimeoutMs() const;
    // A router configuration space dword as software last wrote it.
    std::uint32_t stored(std::uint16_t offset) const { return m_Space.value(offset); }

    // A request's access at this router: nothing, or the error it earns.
    AccessResult read(const ConfigHeader& header, std::vector<std::uint32_t>& out, Clock::time_point now);
    AccessResult write(const ConfigHeader& header, std::span<const std::uint32_t> data, Clock::time_point now);

    // For its adapters.
    bool bondingFaulted() const;
    bool pendingFaulted() const;
    // PCIe Tunneling On and USB3 Tunneling On in ROUTER_CS_5.
    bool pcieTunnelingOn() const;
    bool usb3TunnelingOn() const;
    // A router-space dword set as the router's own hardware sets it (the statistics the TMU computes).
    // False past the router space's end.
    bool setRouterRegister(std::uint32_t offset, std::uint32_t value)
    {
        if (offset >= m_Space.size())
            return false;
        m_Space.set(offset, value);
        return true;
    }
    // A router-space dword as stored (settings as written, what the hardware set).
    std::uint32_t routerRegister(std::uint32_t offset) const { return m_Space.value(offset); }
    // The TMU faults switched on that concern this router.
    TmuFaults tmuFaults() const;
    // The TMU's Local Time at `at` (after the postings due by `now`), its clock's offset and its
    // counter; for the link's time sync, which also gives it its statistics.
    TmuTime tmuLocalTime(Clock::time_point at, Clock::time_point now);
    double tmuClockOffset() const noexcept { return m_Tmu.clockOffset(); }
    TmuTime tmuCounter(Clock::time_point at) const { return m_Tmu.counter(at, tmuFaults()); }
    // The computation time stamp the statistics hold; none while it is 0.
    std::optional<TmuTime> tmuComputationTimeStamp() const;
    void storeTmuStatistics(const TmuStatistics& statistics);
    bool sidebandPortOperationsBlocked() const noexcept { return m_Operations.sidebandPortOperationsBlocked(); }
    bool capabilityEnabled(regs::RouterCapability capability) const
    {
        return m_Operations.capabilityEnabled(capability);
    }
    // The Sequence bit a notification it sends now carries (NotificationSequence.h).
    bool notificationSequence() const;
    // An Enhanced Notification Acknowledgement of `sq`: whether it acknowledges the router's notifications.
    bool enhancedAcknowledgement(bool sq);

    // Its lines of `benchsim show`, each beginning with `indent`.
    void describe(std::ostream& out, const std::string& indent) const;

private:
    void layOut();
    AccessResult adapterFor(const ConfigHeader& header, Adapter*& target) const;
    std::uint32_t readRouterSpace(std::uint32_t offset, Clock::time_point now);
    void routerSpaceWritten(std::uint32_t offset, std::uint32_t old, Clock::time_point now);
    void ready(std::optional<Clock::time_point>& when, std::uint8_t ropInfo, bool notify, Clock::time_point now,
               std::chrono::microseconds delay);
    void layOutVendorCapabilities();
    // The dword of VSEC 6's region of the port of `lane0` at `field`; nothing without one.
    std::optional<std::uint32_t> vsec6PortDword(const Adapter& lane0, std::uint16_t field) const;
    void vsec6Written(std::uint32_t offset, std::uint32_t old, Clock::time_point now);
    // The port whose VSEC 6 region holds `field` at `offset`; nothing elsewhere.
    std::optional<std::uint32_t> vsec6PortOf(std::uint32_t offset, std::uint16_t field) const;
    void layOutVsc3(std::uint16_t at, std::uint16_t next);

    Fabric& m_Fabric;
    RouterSpec m_Spec;
    const Route m_Route;
    const bool m_Host;
    std::string m_Name;
    std::uint8_t m_UpstreamAdapter = 0;
    ConfigSpace m_Space;
    RouterTmu m_Tmu;
    RouterOperations m_Operations{*this};
    NotificationSequence m_Sequence;
    std::vector<std::unique_ptr<Adapter>> m_Adapters; // by number; [0] is the control adapter's place
    std::optional<Clock::time_point> m_RouterReadyAt;
    std::optional<Clock::time_point> m_ConfigurationReadyAt;
    // Where the vendor capabilities lie (0: absent), and the SPI flash behind VSC 1.
    std::uint16_t m_Vsc1 = 0;
    std::uint16_t m_Vsec6 = 0;
    std::optional<BitBangedFlash> m_Flash;
};

} // namespace fabric
