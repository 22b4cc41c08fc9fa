// TD 8.001 in the test process, without an analyzer (usage 3), on the hub
// set-up: the vendor list, the VIF's fields, the Product ID against TNS and
// the capability lists the bench's routers can show.
//
//   [Host]        version 2
//     1 |
//   [Hub]         AN_HUB_UFP2: the router under test, unenumerated
//     3 |
//   [Device]      compliance device
#include "AccessBench.h"
#include "VifSamples.h"

#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/StandardFolders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vifsample;
namespace fs = std::filesystem;

constexpr std::uint64_t kDefaultSpaceNoAnalyzer = 3;

class DefaultRouterSpace : public AccessBenchTest
{
protected:
    DefaultRouterSpace() : m_ListFolder(GetNorvaneJsonFolderPathName().get()) { WriteVendorList(fabric::model::kVendorId); }
    ~DefaultRouterSpace() override { fs::remove(m_ListFolder / "norvane.json"); }

    void WriteVendorList(unsigned vendorId)
    {
        fs::create_directories(m_ListFolder);
        std::ofstream(m_ListFolder / "norvane.json")
            << R"([{"name":"Norvane Silicon","field_vid":")" << vendorId << R"("}])";
    }

    // The hub's VIF: silicon VID, spec version (0: 1.0, 1: 2.0), TNS.
    CVendorInfoFile* HubVif(unsigned vid, unsigned specVersion, unsigned tns)
    {
        return const_cast<CVendorInfoFile*>(&m_Vifs.Open(Product({VifRouter(
            {VifField("USB4_Spec_Version", specVersion), VifField("USB4_Silicon_VID", vid),
             VifField("USB4_TBT3_Not_Supported", tns)})})));
    }

    bool Run(const fabric::RouterSpec& hub, CVendorInfoFile* vif)
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, hub).device(1, 3).version(2);
        InitOnUnenumerated(builder);
        ClearLog();
        // As the engine starts each test: the status of the one before does not carry over.
        CAppState::Log()->BeginFunction();
        return TD_8_1_DefaultRouterConfigurationSpaceTest(AN_HUB_UFP2, vif, 0, kDefaultSpaceNoAnalyzer);
    }

    static fabric::RouterSpec Hub(unsigned version)
    {
        fabric::RouterSpec hub;
        hub.version = version;
        hub.usb4Ports = 3;
        return hub;
    }

    bool Failed() const { return (StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT)) != 0; }

    fs::path m_ListFolder;
    VifFiles m_Vifs;
};

TEST_F(DefaultRouterSpace, AConformingHubPassesOnEitherVersion)
{
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        EXPECT_TRUE(Run(Hub(version), HubVif(fabric::model::kVendorId, version - 1, 0)));
        EXPECT_FALSE(Failed());
        EXPECT_TRUE(Logged("Verified VendorID found in norvane.json: 0x1234 (Norvane Silicon)"));
        EXPECT_TRUE(Logged("\t1. TMU Capability"));
        EXPECT_TRUE(Logged("UUT does not have any Vendor Specific Capabilities: This is the last Capability."));
        EXPECT_TRUE(Logged("Freq Measurement Window field is 800 Verified."));
        EXPECT_TRUE(Logged("Verified valid PID for a TBT3 compatible router"));
        EXPECT_EQ(Logged("Enumerated State PCIe Wake _WP2_ field is 0b Verified."), version == 2);
        EXPECT_EQ(Logged("ROUTER_CS_5:Reserved 4:22 field is 00000h Verified."), version == 1);
        EXPECT_EQ(Logged("ROUTER_CS_5:Reserved 5:22 field is 00000h Verified."), version == 2);
    }
}

TEST_F(DefaultRouterSpace, TheVendorListAndTheVifDecideTheirChecks)
{
    struct Row
    {
        const char* name;
        unsigned listedVendor;
        unsigned vifVid;
        unsigned specVersion;
        unsigned vifTns;
        bool routerTns;
        const char* line;
        const char* requirement; // empty: a fail line without one
    };
    const Row rows[] = {
        {"vendor not listed", 0x4321, 0x1234, 1, 0, false, "Failed to find VendorID in norvane.json file: 0x1234.",
         "USB4: 8.2.1.1.2"},
        {"VIF's VID differs", 0x1234, 0x1235, 1, 0, false,
         "Register ROUTER_CS_0, field Vendor ID, value 0x1234 not as expected (0x1235)", "USB4: 8.2.1.1.2"},
        {"VIF says version 1.0", 0x1234, 0x1234, 0, 0, false,
         "Register ROUTER_CS_4, field USB4 Version, value 40h not as expected (20h)", "USB4: 8.2.1.1.8"},
        {"VIF's version invalid", 0x1234, 0x1234, 2, 0, false, "Found invalid USB4 Specification Version in VIF (2)", ""},
        {"VIF says TNS, router not", 0x1234, 0x1234, 1, 1, false,
         "Register ROUTER_CS_6, field TBT3 Not Supported _TNS_, value 0b not as expected (1b)", "USB4: 8.2.1.1.16"},
        {"router says TNS, VIF not", 0x1234, 0x1234, 1, 0, true,
         "Register ROUTER_CS_6, field TBT3 Not Supported _TNS_, value 1b not as expected (0b)", "USB4: 8.2.1.1.17"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteVendorList(row.listedVendor);
        fabric::RouterSpec hub = Hub(2);
        hub.tbt3NotSupported = row.routerTns;
        EXPECT_FALSE(Run(hub, HubVif(row.vifVid, row.specVersion, row.vifTns)));
        if (*row.requirement != '\0') {
            EXPECT_EQ(StatusOf(row.line), TEST_STATUS_ERROR);
            EXPECT_EQ(StatusOf(row.requirement), TEST_STATUS_FAIL);
        } else {
            EXPECT_EQ(StatusOf(row.line), TEST_STATUS_FAIL);
        }
    }
}

TEST_F(DefaultRouterSpace, MissingVifFieldsFailWithoutARequirement)
{
    fabric::RouterSpec hub = Hub(2);
    EXPECT_FALSE(Run(hub, const_cast<CVendorInfoFile*>(&m_Vifs.Open(Product({VifRouter({})})))));
    EXPECT_EQ(StatusOf("Could not find vif:USB4_Silicon_VID in VIF."), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Could not find USB4 Version in VIF."), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Could not find vif:USB4_TBT3_Not_Supported in VIF."), TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("USB4: 8.2.1.1.2"));
}

TEST_F(DefaultRouterSpace, ProductIdsTbt3RoutersMustNotUse)
{
    struct Row
    {
        std::uint16_t pid;
        bool tns;
        const char* line;
        TEST_STATUS status;
    };
    const Row rows[] = {
        {0x14FF, false, "Verified valid PID for a TBT3 compatible router:", TEST_STATUS_PASS},
        {0x14FF, true, "Verified valid PID regardless of TBT3 compatibility:", TEST_STATUS_PASS},
        {0x1500, false, "Found invalid value for a TBT3 compatible router:", TEST_STATUS_ERROR},
        {0x1500, true, "(Router reports that it does not support TBT3 - not a failure).", TEST_STATUS_WARNING},
        {0x15FF, false, "Found invalid value for a TBT3 compatible router:", TEST_STATUS_ERROR},
        {0x15FF, true, "(Router reports that it does not support TBT3 - not a failure).", TEST_STATUS_WARNING},
        {0x1600, false, "Verified valid PID for a TBT3 compatible router:", TEST_STATUS_PASS},
        {0x1600, true, "Verified valid PID regardless of TBT3 compatibility:", TEST_STATUS_PASS},
        {0x0B26, false, "Found invalid value for a TBT3 compatible router:", TEST_STATUS_ERROR},
        {0x0B26, true, "(Router reports that it does not support TBT3 - not a failure).", TEST_STATUS_WARNING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pid);
        fabric::RouterSpec hub = Hub(2);
        hub.productId = row.pid;
        hub.tbt3NotSupported = row.tns;
        const bool passed = Run(hub, HubVif(fabric::model::kVendorId, 1, row.tns ? 1 : 0));
        EXPECT_EQ(passed, row.status != TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(row.line), row.status);
        char pidText[64];
        std::snprintf(pidText, sizeof pidText, "Router PID (Register ROUTER_CS_0, Field Product ID): 0x%04X", row.pid);
        EXPECT_TRUE(Logged(pidText));
        EXPECT_EQ(Logged("USB4: TBT3.7.1"), row.status == TEST_STATUS_ERROR);
    }
}

TEST_F(DefaultRouterSpace, VendorCapabilitiesAfterTheTmuCapability)
{
    struct Row
    {
        const char* name;
        std::vector<fabric::VendorCapabilitySpec> capabilities;
        std::vector<const char*> lines;
        bool passes;
    };
    const Row rows[] = {
        {"TMU, VSC, VSEC",
         {{false, 7, 2}, {true, 9, 3}},
         {"\t2. Vendor Specific 7 Capability", "\t3. Vendor Specific Extended 9 Capability",
          "UUT has Vendor Specific Capabilities: This is not the last Capability.",
          "Verified that the order of all capabilities is correct (TMU, then VSC, then VSEC).",
          "Next Capability Pointer field points to the next Capability",
          "Next Capability Pointer field indicates that this is the last capability (0000h) Verified.",
          "Vendor Extended Capability 9:VSEC_CS_0:Reserved 0:7 field is 00h Verified."},
         true},
        {"VSEC before VSC",
         {{true, 9, 3}, {false, 7, 2}},
         {"A Vendor Specific Extended Capability was found before a Vendor Specific Capability.", "USB4: 8.2.1.4"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::RouterSpec hub = Hub(2);
        hub.vendorCapabilities = row.capabilities;
        EXPECT_EQ(Run(hub, HubVif(fabric::model::kVendorId, 1, 0)), row.passes);
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
    }
}

} // namespace
