#pragma once
// The chapter 9 fixture: the VIF's native and tunnelled USB 3.2 speeds, the set-up initialised
// at the test's highest link speed, the USB3 routers of the link under test (and, when a hub's
// downstream facing port is tested, of the host-to-hub link) with the USB3 Down adapter of the
// active lane, the TMU switch of the link, the exerciser start of the DFP exerciser tests, and
// the USB3 path through the USB4 link with the check of the USB 3.2 link on both its ends.
//
// Roles: m_dfpRole and m_ufpRole are the routers on the upstream and downstream side of the
// link under test, m_secondDfpRole and m_secondUfpRole those of the host-to-hub link
// (kNoRouterRole when there is none).
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/usb3tunneling/USB3TunnelingRouter.h"

#include <cstdint>
#include <memory>
#include <vector>

class CVendorInfoFile;

// No router takes this role: the set-up has no host-to-hub link.
inline constexpr auto kNoRouterRole = static_cast<SETUP_ROUTER_ROLE>(9);

class USB3Tunneling : public Tests
{
public:
    // Reads and logs the VIF's USB 3.2 speeds; throws "No VIF given." without a VIF.
    USB3Tunneling(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex, AnalyzerUsageType usage);
    ~USB3Tunneling() override;

    // Roles for the set-up type, then the set-up initialised and the routers built; the
    // exerciser's UFP set-ups (8 and 14) build none.
    void initTest(AnalyzerUsageType usage);
    void initRoutersForTest(AnalyzerUsageType usage);
    // As initTest, for a set-up the exerciser start has just initialised: roles and routers only.
    void initTestOnPreparedSetup();
    // The first router of the role; throws when there is none.
    USB3TunnelingRouter* getUSB3Router(SETUP_ROUTER_ROLE role);
    // TMU of the link under test; interval 0 switches it off.
    void setTMUMode(bool uniDirectional, std::uint16_t tsPacketInterval);
    void QueryAndPrintUSB3VIFVars();
    // Analyzer and exerciser started, the exerciser's port given time to come up, then
    // initTest(1); false (with a failure line) when any of it failed.
    bool runExerciserDFPforUSB3Test(const ExerciserFiles& files);

    // The fixture's links: the host-to-hub link first when both is true, then the link under
    // test (twice when both is true); m_usb3LaneHopID set.
    void setupUSB3Path(bool both);
    // One link: up's USB3 Down adapter to down's USB3 Up adapter, bandwidth first when allocate.
    void setupUSB3Path(USB3TunnelingRouter& up, USB3TunnelingRouter& down, std::uint8_t downAdapter, bool allocate);
    // The path entries and enables of all the fixture's links.
    void configureUSB3PathAdapters();
    void configureUSB3PathAdapters(USB3TunnelingRouter* up, USB3TunnelingRouter* down, std::uint8_t downAdapter);
    // False when a tear-down gave up (the link under test is left alone when the host link's did).
    bool tearDownUSB3Path();
    bool tearDownUSB3Path(USB3TunnelingRouter* up, USB3TunnelingRouter* down, std::uint8_t downAdapter, bool release);
    // The highest HopID both lane adapters of the link take in both directions (8 at most with the exerciser).
    std::uint16_t getMaxLaneHopID(USB3TunnelingRouter* up, USB3TunnelingRouter* down);
    // The USB 3.2 link as both USB3 adapters of the link under test report it; fail lines only.
    void verifyLinkOnBothPorts();

    // 1 when the native USB 3.2 port is Gen 2 / dual-lane; 0 otherwise.
    std::int32_t m_nativeUSB3Gen2;
    std::int32_t m_nativeUSB3DualLane;
    // The same for the tunnelled USB 3.2 maximum.
    std::int32_t m_tunneledUSB3Gen2;
    std::int32_t m_tunneledUSB3DualLane;
    // The USB3 path's HopID on the lane adapters, from the path set-up.
    std::uint16_t m_usb3LaneHopID;
    std::vector<std::unique_ptr<USB3TunnelingRouter>> m_usb3Routers;
    // 0xFF: none.
    std::uint8_t m_usb3DownAdapter;
    std::uint8_t m_hostUSB3DownAdapter;

private:
    // False for the set-ups whose routers the fixture does not build (8 and 14).
    bool setRolesForTest(AnalyzerUsageType usage);
    // The routers of the roles and the USB3 Down adapters of the active lanes.
    void buildRouters();
    bool hasHostLink() const;
};
