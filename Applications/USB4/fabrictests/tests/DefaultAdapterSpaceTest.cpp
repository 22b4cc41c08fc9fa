// TD 8.002 in the test process, without an analyzer (usage 3), on the hub
// set-up: the hub's adapters against their defaults, with single registers
// changed at power-on, link speeds and the VIF's ports.
//
//   [Host]        version 2
//     1 |
//   [Hub]         AN_HUB_UFP2: the router under test, three USB4 ports (lanes 1 to 6)
//     3 |
//   [Device]      compliance device
#include "AccessBench.h"
#include "VifSamples.h"

#include "fabrictests/configuration_space/AdapterDefaults.h"
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <string>
#include <vector>

namespace {

using namespace vifsample;

constexpr std::uint64_t kAdapterSpaceNoAnalyzer = 3;
constexpr std::uint16_t kDefaultsAdapterCs1 = 1;
constexpr std::uint16_t kDefaultsAdapterCs2 = 2;
constexpr std::uint32_t kDefaultsCountersFlag = 1u << 19;
// Lane 0 of the hub's third port, which leads nowhere: the registers the tables change.
constexpr unsigned kUnlinkedLane0 = 5;

class DefaultAdapterSpace : public AccessBenchTest
{
protected:
    // The hub's VIF: one port component per maximum speed (1: Gen 3, 2: Gen 4). A version 2 hub's
    // unlinked third port runs up to Gen 4, a version 1 hub's up to Gen 3.
    CVendorInfoFile* HubVif(unsigned specVersion, std::vector<unsigned> maxSpeeds = {})
    {
        if (maxSpeeds.empty())
            maxSpeeds = {1, 1, specVersion == 1 ? 2u : 1u};
        std::string body = Product({VifRouter({VifField("USB4_Spec_Version", specVersion),
                                               VifField("USB4_Num_Vendor_Specific_Adapters", 0)})});
        for (const unsigned maxSpeed : maxSpeeds)
            body += Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", maxSpeed),
                               VifField("USB4_Asymmetric_3_Tx_Support", 1),
                               VifField("USB4_Asymmetric_3_Rx_Support", 1)});
        return const_cast<CVendorInfoFile*>(&m_Vifs.Open(body));
    }

    static fabric::RouterSpec Hub(unsigned version)
    {
        fabric::RouterSpec hub;
        hub.version = version;
        hub.usb4Ports = 3;
        return hub;
    }

    // The hub with its link to the host; `refine` changes the hub before the device is added.
    bool Run(CVendorInfoFile* vif, unsigned version = 2, const fabric::LinkSpec& hostLink = {},
             const std::function<void(BenchBuilder&)>& refine = {})
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, Hub(version), hostLink);
        if (refine)
            refine(builder);
        builder.device(1, 3).version(2);
        InitOnUnenumerated(builder);
        ClearLog();
        CAppState::Log()->BeginFunction();
        return TD_8_2_DefaultAdapterConfigurationSpaceTest(AN_HUB_UFP2, vif, 0, kAdapterSpaceNoAnalyzer);
    }

    VifFiles m_Vifs;
};

TEST_F(DefaultAdapterSpace, AConformingHubPassesOnEitherVersion)
{
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        // The unlinked third port of a version 2 hub runs up to Gen 4.
        EXPECT_TRUE(Run(HubVif(version - 1), version)) << "version " << version;
        EXPECT_FALSE(Failed());
        EXPECT_TRUE(Logged("Verified that TMU Capability (3) is present on adapter 1."));
        EXPECT_TRUE(Logged("Verified that USB4 Port Capability (6) is NOT present on adapter 2."));
        EXPECT_TRUE(Logged("Reserved 24:31 field is 1h Verified."));
        EXPECT_TRUE(Logged("Current Link Speed field is same as Host Adapter Verified."));
        EXPECT_TRUE(Logged("Negotiated Link Width field is according to the Compliance Device Adapter Verified."));
        EXPECT_TRUE(Logged("Current Link Speed field is the same as Lane 0 Verified."));
        EXPECT_EQ(Logged("PORT_CS_18: Reserved 20:31 field is 0h Verified."), version == 1);
        EXPECT_EQ(Logged("Supported Link Speeds Gen 4 (bit 17) field is 0b Verified."), version == 2);
        EXPECT_TRUE(Logged("Verified that the number of Vendor Specific Adapters in the VIF matches the number found on "
                           "the UUT (0 Vendor Specific Adapters Found)"));
    }
}

TEST_F(DefaultAdapterSpace, CounterSetsAgainstTheCountersFlag)
{
    struct Row
    {
        bool ccs;
        unsigned sets;
        const char* line;
        std::vector<const char*> requirements;
    };
    const Row rows[] = {
        {false, 0, "Max Counter Sets field is 0h Verified.", {}},
        {false, 2, "Adapter 5, Register ADP_CS_1, field Max Counter Sets, value 2h not as expected (0h).",
         {"USB4: 8.2.2.1.3", "USB4: 8.2.2.1.5"}},
        {true, 0, "Adapter 5, Register ADP_CS_1, field Max Counter Sets, value 0h not as expected (1 or higher).",
         {"USB4: 8.2.2.1.4", "USB4: 8.2.2.1.5"}},
        {true, 2, "Max Counter Sets field = 2h (1 or higher).", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.ccs) + " " + std::to_string(row.sets));
        const std::uint32_t cs1 = fabric::model::kLaneCapability | (row.sets << 8) | (row.ccs ? kDefaultsCountersFlag : 0);
        EXPECT_EQ(Run(HubVif(1), 2, {}, [cs1](BenchBuilder& b) { b.powerOnValue(kUnlinkedLane0, kDefaultsAdapterCs1, cs1); }),
                  row.requirements.empty());
        EXPECT_TRUE(Logged(row.line));
        for (const char* requirement : row.requirements)
            EXPECT_EQ(StatusOf(requirement), TEST_STATUS_FAIL) << requirement;
    }
}

TEST_F(DefaultAdapterSpace, AdapterTypeFields)
{
    struct Row
    {
        std::uint32_t cs2;
        std::vector<const char*> lines;
        bool passes;
    };
    const Row rows[] = {
        {0x01000001,
         {"Adapter Type Sub-type field is defined (01h).", "Adapter Type Version field is defined (00h).",
          "Adapter Type Protocol field is defined (00h).", "Reserved 24:31 field is 1h Verified."},
         true},
        {0x00000001, {"Adapter 5, Register ADP_CS_2, field Reserved 24:31, value 0h not as expected (1h).",
                      "USB4: 8.2.2.1.9"},
         false},
        // An undefined protocol makes an untested type: the adapter is left, and its Lane 1 adapter is
        // compared with the last Lane 0 adapter verified (another port's).
        {0x01300001, {"Notice: Adapter type not tested: INVALID PORT TYPE.", "USB4: 8.2.2.3.9"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cs2);
        EXPECT_EQ(Run(HubVif(1), 2, {}, [&row](BenchBuilder& b) { b.powerOnValue(kUnlinkedLane0, kDefaultsAdapterCs2, row.cs2); }),
                  row.passes);
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
    }
}

// RS-FEC rows by adapter state and speed: three lane 0 adapters, the upstream one on the host link as given,
// the DFP on a Gen 3 link to the device, the third port unlinked (not in CL0: both bits 0).
TEST_F(DefaultAdapterSpace, RsFecByStateAndSpeed)
{
    struct Row
    {
        const char* name;
        unsigned generation;
        std::vector<unsigned> vif;
        int re2Set;
        int re2Clear;
        int re3Set;
        int re3Clear;
    };
    const Row rows[] = {
        {"host link Gen 2", 2, {1, 1, 2}, 1, 2, 1, 2},
        {"host link Gen 3", 3, {1, 1, 2}, 0, 3, 2, 1},
        {"host link Gen 4: no RS-FEC rows for it", 4, {2, 1, 2}, 0, 2, 1, 1},
    };
    const auto count = [this](const std::string& text) {
        int found = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            found += entry.text == text ? 1 : 0;
        return found;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::LinkSpec link;
        link.generation = row.generation;
        Run(HubVif(1, row.vif), 2, link);
        EXPECT_EQ(count("RS-FEC Enabled _Gen 2_ _RE2_ field is 1b Verified."), row.re2Set);
        EXPECT_EQ(count("RS-FEC Enabled _Gen 2_ _RE2_ field is 0b Verified."), row.re2Clear);
        EXPECT_EQ(count("RS-FEC Enabled _Gen 3_ _RE3_ field is 1b Verified."), row.re3Set);
        EXPECT_EQ(count("RS-FEC Enabled _Gen 3_ _RE3_ field is 0b Verified."), row.re3Clear);
    }
}

TEST_F(DefaultAdapterSpace, LaneOneAgainstLaneZero)
{
    EXPECT_TRUE(Run(HubVif(1)));
    EXPECT_TRUE(Logged("Supported Link Speeds field is the same as Lane 0 Verified."));
    EXPECT_TRUE(Logged("Negotiated Link Width field is the same as Lane 0 Verified."));
    EXPECT_FALSE(Run(HubVif(1), 2, {}, [](BenchBuilder& b) { b.fault("router.lane.lane1_speeds_differ"); }));
    EXPECT_EQ(StatusOf("Supported Link Speeds field is NOT the same as Lane 0."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("USB4: 8.2.2.3.9"), TEST_STATUS_FAIL);
}

// The hub's USB3 Gen T Down adapter 7 with two Gen T ports: at the hub set-up each port is checked
// available and the tuples are not compared (a host's check), so a repeated port number passes here.
TEST_F(DefaultAdapterSpace, GenTPortsAgainstTheirDefaults)
{
    struct Row
    {
        const char* fault;
        bool passes;
        const char* line;
    };
    const Row rows[] = {
        {nullptr, true, "Gen T Port Not Available _PNA_ field is 0b Verified."},
        {"router.gen_t.port_number_repeated", true, "Gen T Port Not Available _PNA_ field is 0b Verified."},
        {"router.gen_t.port_link_state_u0", false,
         "Adapter 7, Register ADP_USB3_GT_PORT_CS_0, field Port Link State _PLS_, value 0h not as expected (5h)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault ? row.fault : "conforming");
        const auto genT = [&row](BenchBuilder& b) {
            fabric::ProtocolAdapterSpec adapter;
            adapter.number = 7;
            adapter.type = fabric::regs::AdapterType::Usb3GenTDown;
            adapter.genTPorts = {{0, 1}, {0, 2}};
            b.last<fabric::FabricPart>()->spec.devices.back().router.adapters.push_back(adapter);
            if (row.fault)
                b.fault(row.fault);
        };
        EXPECT_EQ(Run(HubVif(1), 2, {}, genT), row.passes);
        EXPECT_TRUE(Logged("Found 2 Gen T Ports Supported by Adapter 7"));
        EXPECT_TRUE(Logged(row.line)) << row.line;
        if (row.passes)
            EXPECT_FALSE(Logged("USB4: 8.2.2.5.2.1"));
        else
            EXPECT_EQ(StatusOf("USB4: 8.2.2.5.2.1"), TEST_STATUS_FAIL);
        EXPECT_FALSE(Logged("Verified that the tuple {0 (USB3 Host Controller Index), 1 (Gen T Port Number)} is "
                            "unique up to Gen T Port 0."));
    }
}

TEST_F(DefaultAdapterSpace, APartnersAsymmetricWidthIsTurnedRound)
{
    struct Row
    {
        unsigned partner;
        unsigned seen;
    };
    for (const Row row : {Row{0x01, 0x01}, Row{0x02, 0x02}, Row{0x04, 0x08}, Row{0x08, 0x04}})
        EXPECT_EQ(adapterdefaults::WidthSeenFromPartner(row.partner), row.seen) << row.partner;
}

TEST_F(DefaultAdapterSpace, ALaneAdapterTheVifLacksEndsTheTest)
{
    EXPECT_FALSE(Run(HubVif(1, {1, 1})));
    EXPECT_EQ(StatusOf("Adapter 5 was not found in VIF. UUT reports Adapter 5 incorrectly (Should not be a Lane "
                       "Adapter)."),
              TEST_STATUS_FAIL);
    EXPECT_TRUE((StatusesLogged() & TEST_STATUS_ABORT) != 0);
    EXPECT_FALSE(Logged("Starting Adapter 6 of"));
}

} // namespace
