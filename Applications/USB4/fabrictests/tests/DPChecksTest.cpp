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
