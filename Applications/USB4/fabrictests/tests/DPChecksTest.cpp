// The register checks of DP adapters before anything is connected, on golden
// bench adapters of either router version, and one field at a time made wrong.
#include "DPBench.h"

#include "fabrictests/dptunnelling/DPRequirements.h"

#include "benchsim/fabric/ModelValues.h"

namespace {

constexpr std::uint32_t kUhbr10 = 1u << 17;

void NoSink(fabric::ProtocolAdapterSpec& spec) { spec.sink = {}; }

class DPChecks : public DPBenchTest
{
protected:
    std::size_t Verified() const { return Count(" Verified."); }
    std::size_t Failed() const { return Count("not as expected"); }
};

// One line per row that runs: the DSC row runs when bit 17 of the local capability reads 1, which on
// a version 1 router is a reserved bit.
TEST_F(DPChecks, AGoldenDpInAdapterPassesEveryRowThatRuns)
{
    struct Row
    {
        unsigned version;
        bool uhbr10;
        std::size_t rows;
        std::size_t failures;
    };
    const Row rows[] = {{2, true, 113, 0}, {2, false, 112, 0}, {1, false, 84, 0}, {1, true, 85, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.version) + (row.uhbr10 ? " with UHBR10" : ""));
        const std::uint32_t cap = (row.version == 2 ? fabric::model::kDpInLocalCapV2 : fabric::model::kDpInLocalCapV1) |
                                  (row.uhbr10 ? kUhbr10 : 0);
        Install(DPBenchDrawing()
                    .dpIn([cap](fabric::ProtocolAdapterSpec& spec) { spec.localCap = cap; })
                    .versions(row.version, 2));
        DPTunneling& dp = Fixture();
        dp.verifyBeforeDPINWithNothingAttached(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
        // Both DP IN adapters of the host; adapter 7 keeps the model's own capability.
        const std::size_t other = row.version == 2 ? 112 : 84;
        EXPECT_EQ(Verified() + Failed(), row.rows + other);
        EXPECT_EQ(Failed(), row.failures);
        EXPECT_EQ(Logged("field Reserved 16:21, value 0x02 not as expected (0x00)"), row.failures != 0);
    }
}

TEST_F(DPChecks, AGoldenDpOutAdapterPassesEveryRow)
{
    for (const unsigned version : {2u, 1u}) {
        SCOPED_TRACE(version);
        // Bit 17 (the DSC row runs) only where it is no reserved bit.
        const std::uint32_t cap = version == 2 ? fabric::model::kDpOutLocalCapV2 | kUhbr10 : fabric::model::kDpOutLocalCapV1;
        Install(DPBenchDrawing()
                    .dpOut([cap](fabric::ProtocolAdapterSpec& spec) {
                        spec.sink = {};
                        spec.localCap = cap;
                    })
                    .versions(1, version));
        DPTunneling& dp = Fixture(DC_DEV_UFP1_DPOUT_02);
        dp.verifyBeforeConnectDPOUT(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
        EXPECT_TRUE(Logged("with DP Reference Sink not connected to Adapter"));
        // Adapter 8 keeps the model's own capability.
        EXPECT_EQ(Verified(), version == 2 ? 89u + 88u : 84u + 84u);
        EXPECT_EQ(Failed(), 0u);
    }
}

// Plugged and HPD Status report the sink: they are judged before connect only where the operator has taken
// the sink away (DC_DEV_UFP1_DPOUT_02); the other set-ups keep the sink behind adapter 5 throughout.
TEST_F(DPChecks, PluggedAndHpdStatusAreJudgedOnlyWhereTheSinkIsTakenAway)
{
    struct Row
    {
        SETUP_TYPE type;
        bool sinkTakenAway;
        std::size_t failures;
    };
    const Row rows[] = {
        {DC_DEV_UFP1_DPOUT_02, true, 0},  {DC_DEV_UFP1_DPOUT_02, false, 2}, {DC_DEV_UFP1_DPOUT_03, false, 0},
        {DC_DEV_UFP1_DPOUT_04, false, 0}, {DC_DEV_UFP1_DPOUT_05, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + (row.sinkTakenAway ? " without its sink" : " with its sink"));
        Install(row.sinkTakenAway ? DPBenchDrawing().dpOut(NoSink) : DPBenchDrawing());
        DPTunneling& dp = Fixture(row.type);
        dp.verifyBeforeConnectDPOUT(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
        EXPECT_EQ(Failed(), row.failures);
        const bool judged = row.type == DC_DEV_UFP1_DPOUT_02;
        EXPECT_EQ(Logged("Adapter 5, Register ADP_CS_4, field Plugged, value 1b not as expected (0b)"), row.failures != 0);
        EXPECT_EQ(Logged("Adapter 5, Register OUT_ADP_DP_CS_2, field HPD Status, value 1b not as expected (0b)"),
                  row.failures != 0);
        // Adapter 8 has no sink on any set-up: where its rows run they pass.
        EXPECT_EQ(Count("Plugged field is 0b Verified."), judged ? 2u - row.failures / 2 : 0u);
        EXPECT_EQ(Count("HPD Status field is 0b Verified."), judged ? 2u - row.failures / 2 : 0u);
    }
}

// Where the sink stays, the other defaults are still judged: AUX Enable set before any path fails its row.
TEST_F(DPChecks, AnEnableSetBeforeAnyPathFailsWhereTheSinkStays)
{
    Install();
    DPTunneling& dp = Fixture(DC_DEV_UFP1_DPOUT_03);
    HALWriteDwordWithMaskToUSB4ConfigSpace(kDeviceRoute, kBenchDpOut, "PORT", 0x10, 1u << 30, 1u << 30, false);
    dp.verifyBeforeConnectDPOUT(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
    EXPECT_TRUE(Logged("while DP Path is not set up"));
    EXPECT_EQ(Failed(), 1u);
    EXPECT_TRUE(Logged("Adapter 5, Register OUT_ADP_DP_CS_0, field AUX Enable _AE_, value 1b not as expected (0b)"));
    EXPECT_TRUE(Logged("(USB4: 10.4.2.2.1)"));
}

// One field wrong at a time: the row that reads it fails with the caller's requirement, the others pass.
TEST_F(DPChecks, AWrongFieldFailsItsRowAlone)
{
    struct Row
    {
        const char* name;
        std::uint32_t localCap;
        const char* failure;
    };
    const std::uint32_t golden = fabric::model::kDpInLocalCapV2;
    const Row rows[] = {
        {"bit 23 clear", golden & ~(1u << 23),
         "Adapter 6, Register IN_ADP_DP_LOCAL_CAP, field Reserved 23:23, value 0b not as expected (1b)"},
        {"protocol adapter version 4", (golden & ~0xFu) | 4,
         "Adapter 6, Register IN_ADP_DP_LOCAL_CAP, field Protocol Adapter Version, value 0x4 not as expected (0x5)"},
        {"no bandwidth allocation", golden & ~(1u << 28),
         "Adapter 6, Register IN_ADP_DP_LOCAL_CAP, field DP IN BW Allocation Mode Support, value 0b not as expected "
         "(1b)"},
        {"DSC not supported with UHBR10", golden | (1u << 29) | kUhbr10,
         "Adapter 6, Register IN_ADP_DP_LOCAL_CAP, field DSC Not Supported, value 1b not as expected (0b)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t cap = row.localCap;
        Install(DPBenchDrawing().dpIn([cap](fabric::ProtocolAdapterSpec& spec) { spec.localCap = cap; }).versions(2, 2));
        DPTunneling& dp = Fixture();
        dp.verifyBeforeDPINWithNothingAttached(REQ_DP_DEFAULT_VALUES);
        EXPECT_EQ(Failed(), 1u);
        EXPECT_EQ(StatusOf(row.failure), TEST_STATUS_ERROR);
        EXPECT_TRUE(Logged("(USB4: 10.2.2.1)"));
    }
}

TEST_F(DPChecks, AUsb4FlagSetBeforeAnyPathFailsTheDpOutRow)
{
    Install(DPBenchDrawing().dpOut(NoSink));
    DPTunneling& dp = Fixture(DC_DEV_UFP1_DPOUT_02);
    HALWriteDwordWithMaskToUSB4ConfigSpace(kDeviceRoute, kBenchDpOut, "PORT", 0x16, 1u << 26, 1u << 26, false);
    dp.verifyBeforeConnectDPOUT(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
    EXPECT_EQ(Failed(), 1u);
    EXPECT_TRUE(Logged("field DP IN Adapter USB4 Flag _UF_, value 1b not as expected (0b)"));
    EXPECT_TRUE(Logged("(USB4: 10.4.2.2.1)"));
}

} // namespace
