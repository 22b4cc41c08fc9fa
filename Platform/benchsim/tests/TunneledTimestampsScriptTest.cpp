// GetTunneledPacketTimestamps.vse on traces written by hand: the control requests crossing the link
// tell whether it is the upstream link of a router that sends packets on below it (requests for that
// router and for one below it both cross it); the records' texts tell nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/CreditFlow.h"

namespace {

using namespace fabric;
using namespace std::chrono_literals;

BenchEvent OnTheLink(PacketDirection end, LinkRecordType type, std::vector<std::uint8_t> bytes, std::uint64_t value,
                     Clock::time_point when, const char* text)
{
    BenchEvent event;
    event.kind = BenchEventKind::Packet;
    event.link = Route{1}.value();
    event.direction = end;
    event.type = type;
    event.bytes = std::move(bytes);
    event.value = value;
    event.when = when;
    event.text = text;
    return event;
}

BenchEvent ReadOf(const Route& router)
{
    return OnTheLink(PacketDirection::Downstream, LinkRecordType::Control,
                     EncodeReadRequest(router, ConfigHeader{0, 1, 0, Space::Router, 0}), static_cast<std::uint64_t>(Pdf::Read),
                     {}, "read request");
}

BenchEvent Tunnelled(PacketDirection end, Clock::time_point when, const char* text)
{
    return OnTheLink(end, LinkRecordType::Credit, EncodeCreditRecord({CreditRecordKind::Tunneled, 8, 0, false}), 0,
                     when, text);
}

ScriptVariables Stamps(const TraceContent& trace)
{
    const ModelledScript* script = ModelledScript::Find("GetTunneledPacketTimestamps.vse");
    EXPECT_NE(script, nullptr);
    return script ? script->judge(trace, {})->variables : ScriptVariables{};
}

TEST(TunneledTimestampsScript, TheRequestsCrossingTheLinkTellItsSideNotTheTexts)
{
    const Clock::time_point t{std::chrono::milliseconds(1)};
    TraceContent hubsUpstream;
    hubsUpstream.origin = Clock::time_point{};
    hubsUpstream.events = {ReadOf(Route{1}), ReadOf(Route{1, 3}),
                           Tunnelled(PacketDirection::Downstream, t, "tunneled packet, came in on adapter 5"),
                           Tunnelled(PacketDirection::Upstream, t + 2us, "tunneled packet, came in on adapter 1")};
    const ScriptVariables upper = Stamps(hubsUpstream);
    EXPECT_EQ(upper.at("isUFPTrace"), "1");
    EXPECT_EQ(upper.at("tunneledTimestampsHost"), "1000000 0");
    EXPECT_EQ(upper.at("tunneledTimestampsDevice"), "1002000 0");

    TraceContent bare = hubsUpstream;
    for (BenchEvent& event : bare.events)
        event.text.clear();
    EXPECT_EQ(Stamps(bare), upper) << "the texts only describe the records";

    // Only the router below the link is read: nothing is reached beyond it.
    TraceContent below = hubsUpstream;
    below.events.erase(below.events.begin() + 1);
    EXPECT_EQ(Stamps(below).at("isUFPTrace"), "0");
}

} // namespace
