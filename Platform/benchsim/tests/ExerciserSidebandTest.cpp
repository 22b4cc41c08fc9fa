// The exerciser's own sideband transactions to the port across its link, and the scripts that
// judge the answers: FEh data bytes taken with their DLE stripped and given back with it, a
// transaction with a bad CRC or a reserved value dropped and the same one whole answered; each
// fault of the port's answer beside the conforming port.
//
//   [Host]  the port under test, adapter 1
//     1 |
//   [Device 1]  the router the exerciser plays
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "LinkActionDriver.h"
#include "LinkBench.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace {

using namespace fabric;

class ExerciserSideband : public LinkBench
{
protected:
    // The script's verdict on the trace of the action on a bench with the fault, if one is named.
    ScriptVerdict Judge(const char* fault, std::string_view action, const char* script,
                        const ScriptVariables& variables = {})
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, fault);
        const std::uint64_t from = m_Bench->events().mark();
        ApplyLinkAction(*m_Fabric, kDevice1, action);
        const ModelledScript* modelled = ModelledScript::Find(script);
        EXPECT_NE(modelled, nullptr) << script;
        if (modelled == nullptr)
            return {false, 1, "no such script"};
        const std::optional<ScriptVerdict> verdict =
            modelled->judge(TraceContent{m_Bench->events().events(from)}, variables);
        EXPECT_TRUE(verdict) << "a trace with the action is judged";
        return verdict.value_or(ScriptVerdict{false, 1, "not judged"});
    }
    // The sideband records of the action on a conforming bench.
    std::vector<SidebandRecord> Records(std::string_view action)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder);
        const std::uint64_t from = m_Bench->events().mark();
        ApplyLinkAction(*m_Fabric, kDevice1, action);
        std::vector<SidebandRecord> records;
        for (const BenchEvent& event : m_Bench->events().events(from))
            if (const std::optional<SidebandRecord> record = SidebandRecordOf(event))
                records.push_back(*record);
        return records;
    }
};

// Write and read of the port's whole Data register, each answered by the port across the link.
TEST_F(ExerciserSideband, FehBytesAreWrittenAndReadBackThroughTheLink)
{
    const std::vector<SidebandRecord> records = Records("SidebandDle AT Index 0 Count 3");
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::uint8_t> data(64, 0);
    std::fill_n(data.begin(), 3, 0xFE);
    EXPECT_TRUE(records[0].write);
    EXPECT_EQ(records[0].data, data);
    EXPECT_EQ(records[1].kind, SidebandRecord::Kind::Response);
    EXPECT_EQ(records[1].length, 64);
    EXPECT_EQ(records[3].data, data) << "read back";
}

TEST_F(ExerciserSideband, ADefectiveTransactionIsDroppedAndTheWholeOneAnswered)
{
    const std::vector<SidebandRecord> records = Records("SidebandError RT Index 0 Read BadCrc");
    ASSERT_EQ(records.size(), 3u) << "the damaged request unanswered";
    EXPECT_EQ(records[0].defect, SidebandRecord::Defect::BadCrc);
    EXPECT_EQ(records[1].defect, SidebandRecord::Defect::None);
    EXPECT_EQ(records[2].kind, SidebandRecord::Kind::Response);
    EXPECT_EQ(records[2].responder, SidebandRecord::Responder::RouterPort) << "index 0 reaches the router";
}

TEST_F(ExerciserSideband, TheScriptsJudgeThePortsAnswers)
{
    const struct {
        const char* name;
        const char* fault;
        const char* action;
        const char* script;
        ScriptVariables variables;
        bool pass;
        const char* requirement;
    } rows[] = {
        {"DLE, conforming", nullptr, "SidebandDle AT Index 0 Count 10", "TD.4.028.AT.vse",
         {{"DLEParam", "10"}, {"TestPacketTypeParam", "0"}}, true, ""},
        {"DLE kept", "router.sideband.dle_not_stripped", "SidebandDle AT Index 0 Count 2", "TD.4.028.AT.vse",
         {{"DLEParam", "2"}}, false, "4_1_1_2_4_4"},
        {"FEh doubled", "router.sideband.fe_doubled", "SidebandDle RT Index 0 Count 2", "TD.4.028.RT.vse",
         {{"DLEParam", "2"}}, false, "4_1_1_2_4_3"},
        {"DLE count other than the script's", nullptr, "SidebandDle AT Index 0 Count 2", "TD.4.028.AT.vse",
         {{"DLEParam", "10"}}, false, ""},
        {"RT transaction to the AT script", nullptr, "SidebandDle RT Index 0 Count 2", "TD.4.028.AT.vse", {}, false,
         ""},
        {"bad CRC, conforming", nullptr, "SidebandError AT Index 0 Write BadCrc", "TD.4.029.vse",
         {{"TestPacketTypeParam", "0"}}, true, ""},
        {"bad CRC answered", "router.sideband.crc_error_answered", "SidebandError RT Index 0 Write BadCrc",
         "TD.4.029.vse", {{"TestPacketTypeParam", "1"}}, false, ""},
        {"bad CRC read answered", "router.sideband.crc_error_answered", "SidebandError AT Index 0 Read BadCrc",
         "TD.4.030 AT.vse", {}, false, ""},
        {"bad CRC read, conforming", nullptr, "SidebandError RT Index 0 Read BadCrc", "TD.4.030 RT.vse", {}, true, ""},
        {"a reserved value is not the script's defect", nullptr, "SidebandError AT Index 0 Read Reserved",
         "TD.4.030 AT.vse", {}, false, ""},
        {"reserved value, conforming", nullptr, "SidebandError AT Index 0 Read Reserved", "TD.4.052.vse", {}, true,
         ""},
        {"reserved value answered", "router.sideband.reserved_value_answered",
         "SidebandError AT Index 0 Write Reserved", "TD.4.052.vse", {}, false, ""},
        {"the other fault leaves reserved values dropped", "router.sideband.crc_error_answered",
         "SidebandError AT Index 0 Write Reserved", "TD.4.052.vse", {}, true, ""},
        {"nobody at re-timer index 3", nullptr, "SidebandError RT Index 3 Read BadCrc", "TD.4.030 RT.vse", {}, false,
         ""},
        {"FEh write dropped", "router.sideband.fe_write_dropped", "SidebandDle AT Index 0 Count 2", "TD.4.028.AT.vse",
         {{"DLEParam", "2"}}, false, "4_1_1_2_4_4"},
        {"FEh read dropped", "router.sideband.fe_read_dropped", "SidebandDle RT Index 0 Count 2", "TD.4.028.RT.vse",
         {{"DLEParam", "2"}}, false, "4_1_1_2_4_3"},
        {"no FEh, nothing dropped", "router.sideband.fe_write_dropped", "SidebandError AT Index 0 Write BadCrc",
         "TD.4.029.vse", {}, true, ""},
        {"the whole one dropped after the damaged one", "router.sideband.defect_drops_next",
         "SidebandError RT Index 0 Read BadCrc", "TD.4.030 RT.vse", {}, false, ""},
        {"the whole one dropped after a reserved value", "router.sideband.defect_drops_next",
         "SidebandError AT Index 0 Write Reserved", "TD.4.052.vse", {}, false, ""},
        // A response answers the request whose register it names: these answer none.
        {"the answers name another register", "router.sideband.answer_names_other_register",
         "SidebandDle AT Index 0 Count 2", "TD.4.028.AT.vse", {{"DLEParam", "2"}}, false, "4_1_1_2_4_4"},
        {"the whole one's answer names another register", "router.sideband.answer_names_other_register",
         "SidebandError RT Index 0 Read BadCrc", "TD.4.030 RT.vse", {}, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ScriptVerdict verdict = Judge(row.fault, row.action, row.script, row.variables);
        EXPECT_EQ(verdict.pass, row.pass) << verdict.summary;
        EXPECT_EQ(verdict.requirement, row.requirement);
    }
}

TEST_F(ExerciserSideband, ATraceWithoutTheActionIsLeftToTheStatedVerdict)
{
    for (const char* script : {"TD.4.028.AT.vse", "TD.4.028.RT.vse", "TD.4.029.vse", "TD.4.030 AT.vse",
                               "TD.4.030 RT.vse", "TD.4.052.vse"}) {
        const ModelledScript* modelled = ModelledScript::Find(script);
        ASSERT_NE(modelled, nullptr) << script;
        EXPECT_FALSE(modelled->judge(TraceContent{}, {})) << script;
    }
}

} // namespace
