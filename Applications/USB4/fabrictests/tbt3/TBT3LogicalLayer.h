#pragma once
// The fixture of the chapter 13 part 1 tests: the router under test linked to
// a known-good TBT3 compliance device, the analyzer in that link. It names the
// analyzer's recording options, enumerates the set-up the TBT3 way and keeps
// the routes of both routers, tells the compliance device's family (and so
// its sideband channel) from its product ID, ends a test with the TBT3
// sideband background check, and configures and resets the ports of TBT3
// routers through their vendor capability with VSEC ID 6.
//
// The device set-up (13) runs as the hub set-up (9) with the two routes
// swapped: the compliance device stands where the hub would.
#include "fabrictests/core/Tests.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

class CVendorInfoFile;

// Enumerates a set-up the TBT3 way (both routers, USB3 valid), lets it settle and drops what ring 0
// received meanwhile; first and second receive the two routers' route texts.
void EnumerateTbt3Setup(SETUP_TYPE setupType, CSafeString& first, CSafeString& second);

// Which recording options the analyzer loads: 0 "TBT3LogicalLayerVConnThru.rec"
// (an active cable, powered through), any other value "TBT3LogicalLayer.rec".
enum VConnThru : std::uint32_t
{
    VCONN_THRU = 0,
    NO_VCONN_THRU = 1,
};

class CTBT3LogicalLayer : public Tests
{
public:
    // Also assigns Tests::ANALYZER_REC_OPTIONS_FILE, which outlives the fixture.
    CTBT3LogicalLayer(SETUP_TYPE setupType, CVendorInfoFile* vif, unsigned long componentIndex, VConnThru vconnThru);
    ~CTBT3LogicalLayer() override;

    void setVConnThru(VConnThru vconnThru);
    // Applies the recording options, clearing ring 0 while the link comes back.
    void loadRecordingOptions();
    // Enumerates the set-up with the TBT3 connection manager and fills both routes.
    void enumerateTBT3Test();
    // The two families of compliance devices, by product ID: USB4 sideband, TBT3 sideband.
    static bool isDravelRouter(unsigned int productId);
    static bool isQuenbyRouter(unsigned int productId);
    // Resets the router under test, enumerates, and warns about an unknown compliance device.
    void initTBT3Test();
    // The port of the router under test that faces the compliance device; 255 for none.
    unsigned char getRUTConnectedPort();
    // Stops the recording; for a TBT3-sideband compliance device runs the sideband background check.
    void stopAnalyzerAndRunTBT3SidebandCheck(sv_wrapper testName);

    // The port operations of TBT3 routers (TBT3LinkMode.cpp).
    // The dword offset of the router's vendor-specific capability with that VSEC ID; 0 for none.
    static unsigned short getVSECCapabilityPointer(sv_wrapper route, unsigned char vsecId);
    // Target speed and width on lane adapters `adapter` and `adapter` + 1, and RS-FEC requests in VSEC 6.
    void setTBT3RouterLinkMode(sv_wrapper route, unsigned char adapter, const SetupAdapter::TargetLinkMode& mode,
                               const SetupAdapter::RSFECMode& rsfec);
    // A Downstream Port Reset of every port region of VSEC 6 that is in use.
    void resetTBT3Adapters(sv_wrapper route);
    // Logs whether lane adapter `adapter` runs at the mode's speed.
    void checkTBT3LinkMode(sv_wrapper route, unsigned char adapter, const SetupAdapter::TargetLinkMode& mode);

    // The product ID of the compliance device (bits 31:16 of its ROUTER_CS_0).
    unsigned int complianceProductId() const;

    VConnThru m_vconnThru;
    CSafeString m_rutTopologyId;
    CSafeString m_complianceTopologyId;
    // As the test passed it; the base keeps the mapped one.
    SETUP_TYPE m_setupType;
};
