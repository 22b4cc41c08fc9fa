// The operator's hands on a fabric: a prompt's rule unplugs or plugs the
// cable of a device router, as the rule names it or the first device below
// the host router, with the hot plug events a person's hands would cause.
#include "LinkBench.h"
#include "benchsim/operator/Operator.h"

namespace {

using namespace fabric;
using namespace regs;

CPromptQuestion Shown(std::string text)
{
    CPromptQuestion question;
    question.kind = EPromptKind::ShowInfo;
    question.text = std::move(text);
    return question;
}

class OperatorCable : public LinkBench
{
protected:
    //   [Host]
    //     1 |           3 |
    //   [Device 1]    [Second device]
    void BuildWith(std::vector<OperatorRule> rules)
    {
        RouterSpec second;
        second.name = "Second device";
        Build(BenchBuilder().host().device(0, 1).device(0, 3, second).operatorRules(rules));
        m_Operator = m_Bench->find<Operator>();
    }
    // Whether the operator acted and answered.
    bool Ask(const std::string& text) { return m_Operator->PromptRaised(Shown(text)).has_value(); }
    // Each event acknowledged as it comes, which lets the next held one go.
    std::vector<std::pair<std::uint8_t, bool>> HotPlugs()
    {
        std::vector<std::pair<std::uint8_t, bool>> events;
        for (std::vector<Answer> batch = Take(Answer::Kind::HotPlugEvent); !batch.empty();
             batch = Take(Answer::Kind::HotPlugEvent)) {
            for (const Answer& answer : batch) {
                events.emplace_back(answer.hotPlugAdapter, answer.unplug);
                m_Client->acknowledgeHotPlug(answer.route, answer.hotPlugAdapter, answer.unplug);
            }
        }
        return events;
    }

    Operator* m_Operator = nullptr;
};

TEST_F(OperatorCable, DisconnectAndConnectTakeTheDevicesLinkDownAndBack)
{
    BuildWith({{.pattern = "Disconnect the compliance device", .reply = OperatorReply::OK, .action = "unplug"},
               {.pattern = "Connect the compliance device", .reply = OperatorReply::OK, .action = "plug"}});
    ASSERT_TRUE(Ask("Disconnect the compliance device."));
    EXPECT_NE(State(kHost, 1), AdapterState::CL0);
    EXPECT_EQ(State(kHost, 3), AdapterState::CL0) << "the other device stays";
    EXPECT_EQ(HotPlugs(), (std::vector<std::pair<std::uint8_t, bool>>{{1, true}, {2, true}})) << "a lane each";

    ASSERT_TRUE(Ask("Connect the compliance device."));
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    EXPECT_EQ(HotPlugs(), (std::vector<std::pair<std::uint8_t, bool>>{{1, false}, {2, false}}));
}

TEST_F(OperatorCable, ARuleNamesTheDeviceItsHandsActOn)
{
    BuildWith({{.pattern = "Disconnect the second device", .reply = OperatorReply::OK, .action = "unplug",
                .arguments = {{"device", "Second device"}}}});
    ASSERT_TRUE(Ask("Disconnect the second device."));
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    EXPECT_NE(State(kHost, 3), AdapterState::CL0);
}

struct OperatorCableRefusalCase {
    const char* name;
    OperatorRule rule;
    const char* because;
};

TEST_F(OperatorCable, HandsRefuseWhatTheyCannotDoAndLeaveThePromptToAPerson)
{
    const OperatorCableRefusalCase cases[] = {
        {"a plugged device plugged", {.pattern = "Connect", .reply = OperatorReply::OK, .action = "plug"},
         "is already plugged"},
        {"no such device",
         {.pattern = "Connect", .reply = OperatorReply::OK, .action = "unplug", .arguments = {{"device", "Device 9"}}},
         "no device router \"Device 9\""},
    };
    for (const OperatorCableRefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWith({c.rule});
        EXPECT_FALSE(Ask("Connect the compliance device."));
        EXPECT_EQ(Refusals(c.because), 1u);
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    }
}

} // namespace

namespace {

// The operator puts a spare in the device's place: its link goes down and
// trains again with the spare at its end, and the replaced router becomes a spare.
//   [Host] 1 -- [Device 1]   spares: "TBT3 partner" (no USB4 sideband channel)
TEST_F(OperatorCable, ASpareTakesTheDevicesPlace)
{
    RouterSpec device;
    device.name = "Partner";
    RouterSpec spare;
    spare.name = "TBT3 partner";
    spare.variant = RouterVariant::Tbt3;
    spare.sideband = SidebandChannel::Tbt3;
    RouterSpec wider = spare;
    wider.name = "Wider partner";
    wider.usb4Ports = 3;
    BenchBuilder builder;
    builder.host().device(0, 1, device).operatorRules(
        {{.pattern = "TBT3 router", .reply = OperatorReply::OK, .action = "replace",
          .arguments = {{"device", "Partner"}, {"spare", "TBT3 partner"}}},
         {.pattern = "back", .reply = OperatorReply::OK, .action = "replace",
          .arguments = {{"device", "TBT3 partner"}, {"spare", "Partner"}}},
         {.pattern = "wider", .reply = OperatorReply::OK, .action = "replace",
          .arguments = {{"device", "TBT3 partner"}, {"spare", "Wider partner"}}}});
    builder.last<FabricPart>()->spec.spares = {spare, wider};
    Build(builder);
    m_Operator = m_Bench->find<Operator>();
    const std::uint16_t portStatus = model::kUsb4PortCapability + PORT_CS_18;

    EXPECT_EQ(Peek(kHost, 1, portStatus) & PORT_CS_18_TCM, 0u);
    ASSERT_TRUE(Ask("Please connect UUT to TBT3 router"));
    EXPECT_EQ(HotPlugs(), (std::vector<std::pair<std::uint8_t, bool>>{{1, true}, {2, true}}))
        << "both lanes went out, the second's unplug held behind the first's";
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    EXPECT_NE(Peek(kHost, 1, portStatus) & PORT_CS_18_TCM, 0u) << "TBT3-Compatible Mode with the TBT3 router";
    EXPECT_FALSE(Ask("wider")) << "a spare of other adapters cannot take its place";
    ASSERT_TRUE(Ask("back"));
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(Peek(kHost, 1, portStatus) & PORT_CS_18_TCM, 0u) << "the replaced router became a spare";
}

} // namespace
