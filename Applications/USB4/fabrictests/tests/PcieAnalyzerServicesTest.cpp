// The PCIe analyzer services on the chapter's bench: the small-trace warning,
// and scripts run with named parameters whose "assertMessage" becomes a
// requirement failure. A script of the test's own echoes what it was given.
#include "PcieBench.h"

#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"

#include "benchsim/analyzer/VerificationScripts.h"

#include <filesystem>
#include <stdexcept>
#include <variant>

namespace {

// "additionalErrorInfo": the variables set, as "name=value; "; "assertMessage": the L1 requirement when "failL1" is 1.
ModelVerdict EchoPcieParameters(const TraceContent&, const ScriptVariables& variables)
{
    std::string set;
    for (const auto& [name, value] : variables)
        set += name + "=" + value + "; ";
    const auto fail = variables.find("failL1");
    const bool assertL1 = fail != variables.end() && fail->second != "0";
    return ModelVerdict("echo", {{"additionalErrorInfo", set}, {"assertMessage", assertL1 ? "11_2_1_2_1" : ""}});
}
const ModelledScript kEchoPcieParameters{"EchoPcieParameters.vse", &EchoPcieParameters, {}};

class PcieAnalyzerServicesTest : public PcieBenchTest
{
protected:
    PcieAnalyzerServicesTest()
    {
        // The link's own traffic stated as none: the trace holds the test's packets alone.
        InstallEdited("pcie-tunnelling.json", {{"\"packetsPerMs\": 100", "\"packetsPerMs\": 0"}});
        AddAnalyzerFile("EchoPcieParameters.vse", "echoes its parameters\n");
    }
    // A trace of `packets` packets on the unit's link.
    bool Record(unsigned packets)
    {
        m_Services.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, true);
        const std::uint8_t bytes[4] = {};
        for (unsigned i = 0; i < packets; ++i)
            TheBench().events().crossing("test", Clock::now(), PacketDirection::Downstream, 1, LinkRecordType::Control,
                                         bytes, "a packet");
        return m_Services.stopAnalyzerAndInitTrace("PCIe analyzer services test");
    }
    bool Echo(std::vector<CSafeString> names, std::vector<EComVariantType> types,
              std::vector<ScriptParameterValue> values)
    {
        return m_Services.runTest("EchoPcieParameters.vse", std::move(names), std::move(types), std::move(values));
    }

    PCIeAnalyzerServices m_Services;
};

TEST_F(PcieAnalyzerServicesTest, ATraceOfFewerThanAHundredPacketsIsWarnedAbout)
{
    for (const unsigned packets : {99u, 100u}) {
        SCOPED_TRACE(packets);
        m_State.Clear();
        EXPECT_TRUE(Record(packets));
        EXPECT_EQ(m_Services.analyzer().getPacketsCount(ANALYZER_PRIMARY), static_cast<std::int32_t>(packets));
        EXPECT_EQ(Logged("Packets count in trace is low, this could indicate recording misconfiguration."),
                  packets == 99);
    }
}

TEST_F(PcieAnalyzerServicesTest, StringParametersAreNotSentAndTheOthersAre)
{
    ASSERT_TRUE(Record(100));
    EXPECT_TRUE(Echo({"hopID", "text", "flag"}, {VT_I4, VT_BSTR, VT_BOOL},
                     {ScriptParameterValue(5), ScriptParameterValue(CSafeString("x")), ScriptParameterValue(true)}));
    EXPECT_EQ(StatusOfLine("flag=1; hopID=5; "), TEST_STATUS_ERROR) << "the text as read";
    EXPECT_EQ(StatusOfLine("FLAG=1; HOPID=5; "), TEST_STATUS_ERROR) << "and its upper-case copy";
}

TEST_F(PcieAnalyzerServicesTest, EmptyVectorsRunTheScriptWithNothingSet)
{
    ASSERT_TRUE(Record(100));
    m_State.Clear();
    EXPECT_TRUE(Echo({}, {}, {}));
    TEST_STATUS logged = 0;
    for (const benchtest::CapturedEntry& entry : m_State.Entries())
        logged |= entry.status;
    EXPECT_EQ(logged & (TEST_STATUS_ERROR | TEST_STATUS_FAIL), 0u);
}

TEST_F(PcieAnalyzerServicesTest, ParametersThatDoNotFitThrowBeforeTheScriptRuns)
{
    ASSERT_TRUE(Record(100));
    EXPECT_THROW(Echo({"flag"}, {VT_BOOL}, {ScriptParameterValue(1)}), std::bad_variant_access);
    EXPECT_THROW(Echo({"hopID", "other"}, {VT_I4}, {ScriptParameterValue(0), ScriptParameterValue(0)}),
                 std::out_of_range);
    EXPECT_THROW(Echo({"hopID"}, {VT_I4}, {}), std::out_of_range);
}

TEST_F(PcieAnalyzerServicesTest, AnAssertMessageLogsOneRequirementWhateverTheScriptsResult)
{
    ASSERT_TRUE(Record(100));
    EXPECT_TRUE(Echo({"failL1"}, {VT_I4}, {ScriptParameterValue(1)})) << "the script itself passed";
    EXPECT_EQ(Count("11.2.1.2.1"), 1u);
    EXPECT_EQ(StatusOf("11.2.1.2.1"), TEST_STATUS_FAIL);
}

TEST_F(PcieAnalyzerServicesTest, AScriptWithoutItsLocalCopyDoesNotRun)
{
    ASSERT_TRUE(Record(100));
    std::filesystem::remove(LocalAnalyzerFolder() / "EchoPcieParameters.vse");
    EXPECT_FALSE(Echo({}, {}, {}));
    EXPECT_EQ(StatusOf("Can't access script file EchoPcieParameters.vse.  Please check that Quorren is installed "
                       "correctly."),
              TEST_STATUS_ERROR);
}

} // namespace
