// The PCIe tunnelling scripts the bench judges from the tunnelled PCIe link's records on the USB4
// link: a pass with empty messages, or a failure naming its requirement.
#include <gtest/gtest.h>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/pci/PcieTunnelRecords.h"

namespace {

TraceContent TraceOf(LinkRecordType type, const PcieTunnelRecord& record)
{
    BenchEvent event;
    event.kind = BenchEventKind::Packet;
    event.link = 1;
    event.type = type;
    event.bytes = record.bytes();
    return TraceContent{{event}};
}

struct ScriptCase {
    const char* script;
    PcieTunnelRecord passing;
    PcieTunnelRecord other;
    const char* requirement;
};

TEST(PcieTunnelScripts, PassOnTheRecordTheyLookForAndNameTheirRequirementOtherwise)
{
    const ScriptCase cases[] = {
        {"PCIeTunnelLinkDisable.vse", {PcieTunnelRecordKind::State, PcieLinkState::Disabled},
         {PcieTunnelRecordKind::State, PcieLinkState::Down}, ""},
        {"PCIeTunnelLinkRetrain.vse", {PcieTunnelRecordKind::Retrain, PcieLinkState::L0},
         {PcieTunnelRecordKind::State, PcieLinkState::L0}, ""},
        {"PCIeTunnelASPML1Traffic.vse", {PcieTunnelRecordKind::State, PcieLinkState::L1},
         {PcieTunnelRecordKind::State, PcieLinkState::L0}, "11_2_1_2_1"},
        {"PCIeTunnelPTM.vse", {PcieTunnelRecordKind::Ptm, PcieLinkState::L0},
         {PcieTunnelRecordKind::Retrain, PcieLinkState::L0}, "11_2_4_1"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        const ModelledScript* script = ModelledScript::Find(c.script);
        ASSERT_NE(script, nullptr);
        const std::optional<ScriptVerdict> passed = script->judge(TraceOf(LinkRecordType::Pcie, c.passing), {});
        ASSERT_TRUE(passed);
        EXPECT_TRUE(passed->pass);
        EXPECT_EQ(passed->variables.at("assertMessage"), "");
        EXPECT_EQ(passed->variables.at("additionalErrorInfo"), "");

        for (const TraceContent& trace : {TraceOf(LinkRecordType::Lane, c.passing), TraceOf(LinkRecordType::Pcie, c.other)}) {
            const std::optional<ScriptVerdict> failed = script->judge(trace, {});
            ASSERT_TRUE(failed);
            EXPECT_FALSE(failed->pass) << "only the tunnelled link's record of it counts";
            EXPECT_EQ(failed->variables.at("assertMessage"), c.requirement);
            EXPECT_NE(failed->variables.at("additionalErrorInfo"), "");
        }
    }
}

} // namespace
