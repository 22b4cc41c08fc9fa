// Which VIF router or port describes what the operator connected: none
// throws, one is taken without asking, several are offered to the bench's
// operator, whose answers the rules of each test give.
#include "VifSamples.h"

#include "fabrictests/procedures/VIFPrompts.h"

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/operator/OperatorRule.h"

#include <optional>

namespace {

using namespace vifsample;

class VIFPrompts : public VifTest
{
protected:
    // The operator answers prompts containing the pattern.
    void Operator(std::vector<OperatorRule> rules)
    {
        m_Bench.reset();
        m_Bench.emplace(BenchBuilder().operatorRules(rules).buildUnique());
    }
    static OperatorRule Choose(const char* pattern, std::uint64_t item)
    {
        return OperatorRule{.pattern = pattern, .value = item};
    }
    static OperatorRule Answer(const char* pattern, OperatorReply reply)
    {
        return OperatorRule{.pattern = pattern, .reply = reply};
    }
    // The prompts and answers, as the bench's event log shows them.
    std::vector<std::string> Prompts()
    {
        std::vector<std::string> prompts;
        for (const BenchEvent& event : (*m_Bench)->events().select(
                 [](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt; }))
            prompts.push_back(event.text);
        return prompts;
    }

    // Whether a prompt or answer line holds the text (an answer names the chosen item).
    bool Shown(const std::string& text)
    {
        for (const std::string& line : Prompts())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::optional<ScopedBench> m_Bench;
};

std::string Routers(std::initializer_list<std::string> routers) { return Product(routers); }

TEST_F(VIFPrompts, OneRouterIsTakenWithoutAsking)
{
    Operator({});
    EXPECT_EQ(getVIFRouterWithPrompt(Vif(Routers({VifRouter({VifField("USB4_Router_ID", 4)})}))), 0u);
    EXPECT_TRUE(Logged("The DUT has 1 USB4 Router."));
    EXPECT_TRUE(Prompts().empty());
    EXPECT_EQ(ThrownText([&] { getVIFRouterWithPrompt(Vif(Component({}))); }), "The DUT has no USB4 routers.");
    EXPECT_TRUE(Logged("The DUT has 0 USB4 Routers."));
}

TEST_F(VIFPrompts, SeveralRoutersAreOffered)
{
    const std::string three =
        Routers({VifRouter({VifField("USB4_Router_ID", 4)}), VifRouter({}), VifRouter({VifField("USB4_Router_ID", 6)})});
    Operator({Choose("Choose the VIF component matching the Router being tested.", 1)});
    EXPECT_EQ(getVIFRouterWithPrompt(Vif(three)), 1u) << "a router without an ID can be chosen";
    EXPECT_TRUE(Logged("The DUT has 3 USB4 Routers."));
    EXPECT_TRUE(Logged("USB4_Router_ID field not set in router: index = 1."));
    EXPECT_TRUE(Logged("Router 1 selected."));
    EXPECT_TRUE(Shown("\"Router ---\""));

    Operator({Choose("Choose the VIF component matching the Router being tested.", 0)});
    EXPECT_EQ(getVIFRouterWithPrompt(Vif(three)), 0u);
    EXPECT_TRUE(Logged("Router 0 selected."));
    EXPECT_TRUE(Shown("\"Router 4    \""));

    Operator({Answer("Choose the VIF component matching the Router being tested.", OperatorReply::Cancel)});
    EXPECT_EQ(ThrownText([&] { getVIFRouterWithPrompt(Vif(three)); }),
              "No Vendor Info File selected for USB4 Router.");
}

TEST_F(VIFPrompts, TheOnlyDfpIsTakenWithoutReadingIt)
{
    Operator({});
    EXPECT_EQ(getVIFDFPComponentWithPrompt(
                  Vif(Component({VifField("USB4_UFP_Supported", 1)}) + Component({VifField("USB4_DFP_Supported", 1)}))),
              2u);
    EXPECT_FALSE(Logged("vif:Port_Label"));
    EXPECT_FALSE(Logged("vif:USB4_Num_Retimers"));
    EXPECT_EQ(ThrownText([&] { getVIFDFPComponentWithPrompt(Vif(Component({VifField("USB4_UFP_Supported", 1)}))); }),
              "The VIF has no Downstream Facing Ports.");
}

TEST_F(VIFPrompts, DfpsWithoutARetimerCountAreNotOffered)
{
    const std::string ufp = Component({VifField("USB4_UFP_Supported", 1)});
    // Components 2 and 5 are DFPs; only 5 declares its retimers.
    const std::string body = ufp + Component({VifField("USB4_DFP_Supported", 1)}) + ufp + ufp +
                             Component({VifField("USB4_DFP_Supported", 1), VifField("USB4_Num_Retimers", 2)});
    Operator({Choose("Choose the USB4 Downstream Facing Port to test.", 0)});
    EXPECT_EQ(getVIFDFPComponentWithPrompt(Vif(body)), 5u);
    EXPECT_TRUE(Shown("\"Port Label:  Unlabeled DFP[5]    Number Retimers:  2\""));

    const std::string unknownRetimers = Component({VifField("USB4_DFP_Supported", 1)});
    EXPECT_NE(ThrownText([&] { getVIFDFPComponentWithPrompt(Vif(unknownRetimers + unknownRetimers)); }), "");
}

TEST_F(VIFPrompts, ADfpPromptNeedsAnAcceptedChoice)
{
    const std::string body =
        Component({VifField("USB4_DFP_Supported", 1), TextField("Port_Label", "Left"), VifField("USB4_Num_Retimers", 0)}) +
        Component({VifField("USB4_DFP_Supported", 1), TextField("Port_Label", "Right"), VifField("USB4_Num_Retimers", 1)});
    Operator({Choose("Choose the USB4 Downstream Facing Port to test.", 1)});
    EXPECT_EQ(getVIFDFPComponentWithPrompt(Vif(body)), 2u);
    EXPECT_TRUE(Shown("\"Port Label:  Right    Number Retimers:  1\""));

    Operator({Answer("Choose the USB4 Downstream Facing Port to test.", OperatorReply::Cancel)});
    EXPECT_EQ(ThrownText([&] { getVIFDFPComponentWithPrompt(Vif(body)); }),
              "User didn't select a Downstream Facing Port from the Vendor Info File.");
}

TEST_F(VIFPrompts, UfpsAreOfferedByLabelOrIndex)
{
    const std::string body = Component({VifField("USB4_UFP_Supported", 1), TextField("Port_Label", "Up")}) +
                             Component({VifField("USB4_DFP_Supported", 1)}) + Component({}) +
                             Component({VifField("USB4_UFP_Supported", 1)});
    Operator({Choose("Choose the USB4 UFP port to test.", 1)});
    EXPECT_EQ(getVIFUFPComponentWithPrompt(Vif(body)), 4u);
    EXPECT_TRUE(Shown("\"Upstream Facing Port:  index[4]\""));
    Operator({Choose("Choose the USB4 UFP port to test.", 0)});
    EXPECT_EQ(getVIFUFPComponentWithPrompt(Vif(body)), 1u);
    EXPECT_TRUE(Shown("\"Upstream Facing Port:  Up\""));

    Operator({Answer("Choose the USB4 UFP port to test.", OperatorReply::Cancel)});
    EXPECT_EQ(ThrownText([&] { getVIFUFPComponentWithPrompt(Vif(body)); }),
              "User didn't select an Upstream Facing Port from the Vendor Info File.");
    EXPECT_EQ(ThrownText([&] { getVIFUFPComponentWithPrompt(Vif(Component({}))); }),
              "Did not find UFP in selected VIF.");
}

TEST_F(VIFPrompts, DfpPortComponentsArePositionsFromZero)
{
    // DFP components 2 and 4: positions 1 and 3.
    const std::string ufp = Component({VifField("USB4_UFP_Supported", 1)});
    const std::string body = ufp + Component({VifField("USB4_DFP_Supported", 1), VifField("USB4_Num_Retimers", 2)}) + ufp +
                             Component({VifField("USB4_DFP_Supported", 1), TextField("Port_Label", "Side")});
    Operator({Choose("Choose the VIF component matching the USB4 DFP port being tested.", 1)});
    EXPECT_EQ(getVIFDFPPortComponent(Vif(body), 0), 3u);
    EXPECT_TRUE(Shown("\"Port Label:  Side    Number Retimers:  0\""));
    Operator({Choose("Choose the VIF component matching the USB4 DFP port being tested.", 0)});
    EXPECT_EQ(getVIFDFPPortComponent(Vif(body), 0), 1u);
    EXPECT_TRUE(Shown("\"Port Label:  <unlabeled USB4 port>    Number Retimers:  2\""));

    EXPECT_EQ(getVIFDFPPortComponent(Vif(ufp + Component({VifField("USB4_DFP_Supported", 1)})), 0), 1u);
    EXPECT_EQ(ThrownText([&] { getVIFDFPPortComponent(Vif(ufp), 0); }), "DUT has no DFPs.");
    EXPECT_EQ(ThrownText([&] { getVIFDFPPortComponent(Vif(Component({TextField("USB4_DFP_Supported", "1")})), 0); }),
              "Field 'vif:USB4_DFP_Supported' is not Numeric.");

    Operator({Answer("Choose the VIF component matching the USB4 DFP port being tested.", OperatorReply::Cancel)});
    EXPECT_EQ(ThrownText([&] { getVIFDFPPortComponent(Vif(body), 0); }),
              "No Vendor Info File selected for DFP Component.");
}

} // namespace
