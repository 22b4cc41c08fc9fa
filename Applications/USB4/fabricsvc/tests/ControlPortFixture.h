#pragma once
// The control port over the system's own chain on a simulated bench: register
// window, driver wrapper, register manager and the two ring-0 managers as the
// HAL builds them, on a manual clock (every ring wait passes at once, moving
// the clock on). The links of the bench have trained and a USB4 helper is
// registered.

#include "FabricTestSupport.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/hostif/HostInterface.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelDriver.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "groundwork/Clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ControlPortTest : public LoggingTest
{
protected:
    explicit ControlPortTest(BenchBuilder const& builder);
    ~ControlPortTest() override;

    // Builds ring 0 of both kinds and hands them to the port.
    void SetRings();
    // Gives the router a Topology ID and a Notification Timeout, as enumeration
    // does, so that it may send what it raises.
    void Enumerate(RouteString const& route, unsigned int notificationTimeoutMs = 10);
    // Control frames the fabric received from the host since the mark.
    std::vector<std::vector<std::uint8_t>> SentSince(std::uint64_t mark) const;
    // Bench notes since the mark that contain the text.
    std::size_t NotesSince(std::uint64_t mark, std::string const& text) const;
    std::uint64_t Mark() const { return m_bench->events().mark(); }
    // A frame arriving on receive ring 0 as if a router had sent it.
    void Inject(ITrafficObject const& packet, EUSB4ControlProtocol pdf);
    bool Logged(std::string const& text) const;

    ManualClock m_clock;
    ClockOverride m_installed{m_clock};
    ScopedBench m_bench;
    HostInterface& m_hi;
    fabric::Fabric& m_fabric;
    HostInterfaceAccess m_access;
    KestrelDriver m_driver;
    KestrelMng m_mng{m_access, m_driver};
    std::unique_ptr<TXRingManager> m_tx0;
    std::unique_ptr<RXRingManager> m_rx0;
    USB4ControlPortAccess m_port{m_access, m_mng};
};

// Routes of the small topologies.
inline RouteString const kHostRoute{};
inline RouteString const kDevice1{1, 0, 0, 0, 0, 0, 0};
inline RouteString const kDevice2{1, 3, 0, 0, 0, 0, 0};
