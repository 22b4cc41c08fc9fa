// The PCIe tunnelling scripts the bench judges from the PCI tree's lines of a
// trace: a pass with empty messages, or a failure naming its requirement.
#include <gtest/gtest.h>

#include "benchsim/analyzer/VerificationScripts.h"

namespace {

TraceContent TraceOf(const char* source, const char* text)
{
    BenchEvent event;
    event.kind = BenchEventKind::Note;
    event.source = source;
    event.text = text;
    return TraceContent{{event}};
}

struct ScriptCase {
    const char* script;
    const char* passingLine;
    const char* requirement;
};

TEST(PcieTunnelScripts, PassOnTheLineTheyLookForAndNameTheirRequirementOtherwise)
{
    const ScriptCase cases[] = {
        {"PCIeTunnelLinkDisable.vse", "PCIe link below 0000:02:01.0 now Disabled (Link Disable set)", ""},
        {"PCIeTunnelLinkRetrain.vse", "PCIe link below 0000:02:01.0 retrained (Retrain Link)", ""},
        {"PCIeTunnelASPML1Traffic.vse", "PCIe link below 0000:02:01.0 now L1 (ASPM L1, link idle)", "11_2_1_2_1"},
        {"PCIeTunnelPTM.vse",
         "PCIe link below 0000:02:01.0: PTM Requests and PTM Responses (PTM enabled at both ends)", "11_2_4_1"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        const ModelledScript* script = ModelledScript::Find(c.script);
        ASSERT_NE(script, nullptr);
        const std::optional<ScriptVerdict> passed = script->judge(TraceOf("PCI tree", c.passingLine), {});
        ASSERT_TRUE(passed);
        EXPECT_TRUE(passed->pass);
        EXPECT_EQ(passed->variables.at("assertMessage"), "");
        EXPECT_EQ(passed->variables.at("additionalErrorInfo"), "");

        const std::optional<ScriptVerdict> failed =
            script->judge(TraceOf("fabric", c.passingLine), {});
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->pass) << "only the PCI tree's lines count";
        EXPECT_EQ(failed->variables.at("assertMessage"), c.requirement);
        EXPECT_NE(failed->variables.at("additionalErrorInfo"), "");
    }
}

} // namespace
