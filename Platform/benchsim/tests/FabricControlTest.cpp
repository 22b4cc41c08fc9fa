// The fabric's control-packet engine, driven through receive and transmit
// ring 0 of the host interface as the connection manager drives it.
#include <gtest/gtest.h>

#include "ControlClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

// Routes list the downstream adapter taken at each level, level 1 first, so the empty route is the
// host router and {1, 3} leaves the host by adapter 1 and Device 1 by adapter 3.
const Route kFabricControlHost{};
const Route kFabricControlDevice1{1};
const Route kDevice2{1, 3};

// A bench on a manual clock whose links have trained; with `enumerated`,
// every router it reaches has a valid topology ID.
class FabricControl : public ::testing::Test
{
protected:
    // The bench is built in the initializer list, already on the manual clock. One second is then
    // enough for links with the usual training time, and enumeration has to follow it because its
    // requests cross those links. The final take() throws away what enumeration left in the
    // receive ring, so a test sees just its own traffic.
    explicit FabricControl(const BenchBuilder& builder, bool enumerated = true)
        : m_Bench(builder.build()), m_Fabric(*m_Bench.find<Fabric>()), m_Client(m_Fabric.hostInterface())
    {
        m_Clock.advance(1s);
        if (enumerated) {
            EnumerateBelow(m_Client, m_Fabric);
            m_Client.take();
        }
    }
    // Counts refusals since the bench was built. The log is cumulative, so a test takes the count
    // before its step and compares the difference.
    std::size_t Refusals()
    {
        return m_Bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Refused; }).size();
    }

    // Declaration order matters from here down: the clock and its override must exist before the
    // bench is built, m_Fabric refers into m_Bench, and m_Client works on the host interface of
    // m_Fabric. Destruction runs the other way, so the client goes first and the clock last.
    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    Bench m_Bench;
    Fabric& m_Fabric;
    ControlClient m_Client;
};

//   [Host]
//     1 |
//   [Device 1]
//     3 |
//   [Device 2]
class TwoDeep : public FabricControl
{
protected:
    // The first argument of device() is the index of the parent in order of addition, with the
    // host router as 0. device(1, 3) therefore hangs Device 2 on adapter 3 of Device 1.
    TwoDeep() : FabricControl(BenchBuilder().host().device(0, 1).device(1, 3)) {}
};

TEST_F(TwoDeep, ReadsAndWritesReachARouterTwoDeep)
{
    // Level 1 of a route sits in the lowest byte, so {1, 3} becomes 1 | 3 << 8 = 0x301. Writing it
    // gives Device 2 the ID of its own place in the tree.
    const std::uint32_t topologyLow = 0x00000301;
    const std::vector<Answer> written =
        m_Client.write(kDevice2, Space::Router, 0, ROUTER_CS_2, std::span(&topologyLow, 1), 2);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].kind, Answer::Kind::WriteResponse);
    EXPECT_EQ(written[0].route, kDevice2);
    EXPECT_TRUE(written[0].cm);
    EXPECT_TRUE(written[0].crcGood);
    EXPECT_EQ(written[0].header.address, ROUTER_CS_2);
    EXPECT_EQ(written[0].header.size, 1);
    // The last argument of write() and read() is the sequence number. The write uses 2 and the
    // read below uses 3, so an answer left over from the write could not pass for the read's.
    EXPECT_EQ(written[0].header.sequence, 2);
    EXPECT_EQ(written[0].header.space, Space::Router);

    const std::vector<Answer> read = m_Client.read(kDevice2, Space::Router, 0, ROUTER_CS_0, 4, 3);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].kind, Answer::Kind::ReadResponse);
    EXPECT_EQ(read[0].route, kDevice2);
    EXPECT_EQ(read[0].header.size, 4);
    EXPECT_EQ(read[0].header.sequence, 3);
    ASSERT_EQ(read[0].data.size(), 4u);
    // The read starts at ROUTER_CS_0 and returns four dwords, so a register's address serves
    // directly as its index into the data.
    EXPECT_EQ(read[0].data[ROUTER_CS_2], topologyLow);
    // Device 1 forwarded both requests on their way down. Its own ID must still be its route
    // value, which shows that it did not apply the write to itself.
    EXPECT_EQ(m_Client.readDword(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_2), kFabricControlDevice1.value())
        << "the other router keeps its own";
}

TEST_F(TwoDeep, AFrameWithABadCrcIsDroppedAndLogged)
{
    // The header fields are address, size in dwords, adapter, space and sequence, in that order.
    // This one asks for one dword at address 0 of router space.
    std::vector<std::uint8_t> request = EncodeReadRequest(kFabricControlDevice1, ConfigHeader{0, 1, 0, Space::Router, 0});
    // One flipped bit in the last byte, which belongs to the trailing CRC, spoils the frame and
    // leaves its header and route intact. The same XOR further down restores it, so the second
    // send differs from the first in that bit alone.
    request.back() ^= 0x01;
    const std::size_t before = Refusals();
    m_Client.send(request, Pdf::Read);
    // A frame that fails its CRC earns no answer at all, not even an error notification. The event
    // log is the one place where the drop shows.
    EXPECT_TRUE(m_Client.take().empty());
    EXPECT_EQ(Refusals(), before + 1);
    request.back() ^= 0x01;
    m_Client.send(request, Pdf::Read);
    EXPECT_EQ(m_Client.take().size(), 1u);
}

// The adapter is the number expected in the answer's header, not the one put in the request.
struct ArrivalCase {
    const char* name;
    Route route;
    std::uint8_t adapter;
};

//   [Host] host interface adapter 5
//     1 |              3 |
//   [Device 1]        [Device 0 0 0 0 0 0 3] up on its adapter 3
class Arrival : public FabricControl
{
protected:
    // The second device is attached by its adapter 3 instead of adapter 1, so an answer that
    // merely repeated a fixed upstream number would fail one of the two device rows.
    Arrival() : FabricControl(BenchBuilder().host().device(0, 1).device(0, 3, ThirdUp())) {}
    static RouterSpec ThirdUp()
    {
        RouterSpec spec;
        spec.upstreamAdapter = 3;
        return spec;
    }
};

TEST_F(Arrival, RouterSpaceAnswersNameTheAdapterTheRequestArrivedOn)
{
    // The requests below all carry adapter 0, yet the expected answers carry 5, 1 and 3. For the
    // host router that is the host interface adapter, and for a device it is its upstream adapter.
    const ArrivalCase cases[] = {{"host router", kFabricControlHost, 5}, {"device on adapter 1", kFabricControlDevice1, 1},
                                 {"device on adapter 3", Route{3}, 3}};
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Answer> answers = m_Client.read(c.route, Space::Router, 0, ROUTER_CS_0);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].header.adapter, c.adapter);
    }
    // Adapter 2 is asked for although the request arrives on adapter 1, so an echoed number and an
    // arrival number can be told apart.
    const std::vector<Answer> adapterSpace = m_Client.read(kFabricControlDevice1, Space::Adapter, 2, 0);
    ASSERT_EQ(adapterSpace.size(), 1u);
    EXPECT_EQ(adapterSpace[0].header.adapter, 2) << "other spaces echo the adapter asked for";
}

// What a refused request must bring back. The info is the adapter number reported with the error,
// and the route names the router that refused, which for a routing error is a router on the way
// and not the one addressed.
struct ErrorCase {
    const char* name;
    std::vector<std::uint8_t> request;
    Pdf pdf;
    EventCode error;
    std::uint8_t info;
    Route from;
};

//   [Host] three ports, host interface 7, DP IN 10 (8 and 9 unused), port 3 empty
//     1 |             3 | (locked)
//   [Device 1]      [Device 0 0 0 0 0 0 3]
//     3 |
//   [Device 2] link training for 2 s
class Errors : public FabricControl
{
protected:
    // The DP IN adapter and the lock are set right after the host router and belong to it. The
    // devices then get indices 1, 2 and 3, so device(1, 3) hangs the last one below Device 1 over
    // the slow link.
    Errors()
        : FabricControl(BenchBuilder()
                            .hostInterface(HostInterfaceConfig{})
                            .hostRouter(ThreePorts())
                            .withDpIn(10)
                            .locked(3)
                            .device(0, 1)
                            .device(0, 3)
                            .device(1, 3, RouterSpec{}, SlowLink()))
    {
    }
    static RouterSpec ThreePorts()
    {
        RouterSpec spec;
        // Each USB4 port takes two lane adapters, so three ports fill 1 to 6 and the host
        // interface adapter lands on 7. Port 3 begins at adapter 5, which the unconnected-port row
        // uses.
        spec.usb4Ports = 3;
        return spec;
    }
    // Training takes 2 s but the base class advances the clock by 1 s, so this link is still down
    // when the test runs. Advancing the clock a further second would invalidate the training row.
    static LinkSpec SlowLink()
    {
        LinkSpec link;
        link.trainingTime = 2s;
        return link;
    }
};

TEST_F(Errors, EachRefusedRequestEarnsItsErrorNotification)
{
    const std::uint32_t one[] = {0};
    // The header announces two dwords while the payload carries one, so the length check has
    // something to catch.
    std::vector<std::uint8_t> shortWrite = EncodeWriteRequest(kFabricControlDevice1, ConfigHeader{2, 2, 0, Space::Router, 0}, one);
    // In the path row each HopID takes two dwords, so 2 * (kLaneMaxHopId + 1) is the first dword
    // after the last valid entry. The read from 0x59 starts on one dword and runs on to 0x5A.
    // Adapters 40 and 9 both lack an adapter, but only the number above Max Adapter gives ERR_ADP;
    // the gap at 9 gives ERR_ADDR. In the routing rows the error comes from the router that could
    // not forward, with the blocked adapter as info: Route{1, 5} is refused by Device 1 with 5.
    const ErrorCase cases[] = {
        {"router space beyond its end", EncodeReadRequest(kFabricControlDevice1, ConfigHeader{0x1000, 1, 0, Space::Router, 0}),
         Pdf::Read, EventCode::ERR_ADDR, 0, kFabricControlDevice1},
        {"read running past the end", EncodeReadRequest(kFabricControlHost, ConfigHeader{0x59, 2, 0, Space::Router, 0}),
         Pdf::Read, EventCode::ERR_ADDR, 0, kFabricControlHost},
        {"adapter above Max Adapter", EncodeReadRequest(kFabricControlHost, ConfigHeader{0, 1, 40, Space::Adapter, 0}), Pdf::Read,
         EventCode::ERR_ADP, 40, kFabricControlHost},
        {"adapter number without an adapter", EncodeReadRequest(kFabricControlHost, ConfigHeader{0, 1, 9, Space::Adapter, 0}),
         Pdf::Read, EventCode::ERR_ADDR, 9, kFabricControlHost},
        {"path beyond Max Input HopID",
         EncodeReadRequest(kFabricControlDevice1, ConfigHeader{2 * (model::kLaneMaxHopId + 1), 1, 1, Space::Path, 0}), Pdf::Read,
         EventCode::ERR_ADDR, 1, kFabricControlDevice1},
        {"read size 0", EncodeReadRequest(kFabricControlDevice1, ConfigHeader{0, 0, 0, Space::Router, 0}), Pdf::Read,
         EventCode::ERR_LEN, 0, kFabricControlDevice1},
        {"write shorter than its size", shortWrite, Pdf::Write, EventCode::ERR_LEN, 0, kFabricControlDevice1},
        {"route through a locked port", EncodeReadRequest(Route{3}, ConfigHeader{0, 1, 0, Space::Router, 0}),
         Pdf::Read, EventCode::ERR_LOCK, 3, kFabricControlHost},
        {"route back out of the upstream port",
         EncodeReadRequest(Route{1, 1}, ConfigHeader{0, 1, 0, Space::Router, 0}), Pdf::Read, EventCode::ERR_ADP, 1,
         kFabricControlDevice1},
        {"route out of an empty port", EncodeReadRequest(Route{1, 5}, ConfigHeader{0, 1, 0, Space::Router, 0}),
         Pdf::Read, EventCode::ERR_ADP, 5, kFabricControlDevice1},
        {"route through an unconnected port", EncodeReadRequest(Route{5}, ConfigHeader{0, 1, 0, Space::Router, 0}),
         Pdf::Read, EventCode::ERR_CONN, 5, kFabricControlHost},
        {"route through a link still training",
         EncodeReadRequest(kDevice2, ConfigHeader{0, 1, 0, Space::Router, 0}), Pdf::Read, EventCode::ERR_CONN, 3,
         kFabricControlDevice1},
        {"route through a protocol adapter", EncodeReadRequest(Route{10}, ConfigHeader{0, 1, 0, Space::Router, 0}),
         Pdf::Read, EventCode::ERR_ADP, 10, kFabricControlHost},
        {"route through the host interface adapter",
         EncodeReadRequest(Route{7}, ConfigHeader{0, 1, 0, Space::Router, 0}), Pdf::Read, EventCode::ERR_ADP, 7, kFabricControlHost},
    };
    // The rows share one bench and run in order, and take() empties the ring after each. A request
    // that drew a second, later notification would therefore break the count of the row after it.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Client.send(c.request, c.pdf);
        const std::vector<Answer> answers = m_Client.take();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].is(c.error)) << int(answers[0].notification.eventCode);
        EXPECT_EQ(answers[0].notification.eventInfo, c.info);
        // For routing errors this is where the packet stopped. The request for Device 2 across the
        // training link is answered from Device 1.
        EXPECT_EQ(answers[0].route, c.from);
        EXPECT_TRUE(answers[0].cm);
        EXPECT_TRUE(answers[0].crcGood);
    }
}

//   [Host]
//     1 |
//   [Device 1]
class HotPlug : public FabricControl
{
protected:
    // Passing false leaves the routers without a topology ID. A router holds its hot plug events
    // until it has one, so each test decides when they may flow by calling enumerate().
    HotPlug() : FabricControl(BenchBuilder().host().device(0, 1), false) {}
    // Drains the ring and keeps only the hot plug events, in order of arrival. Any other answer
    // waiting there is lost, so a test that needs a response must take it before calling this.
    std::vector<Answer> Events()
    {
        std::vector<Answer> events;
        for (Answer& answer : m_Client.take())
            if (answer.kind == Answer::Kind::HotPlugEvent)
                events.push_back(std::move(answer));
        return events;
    }
};

TEST_F(HotPlug, AnEventIsResentEveryNotificationTimeoutUntilAcknowledged)
{
    // The second argument is the notification timeout in milliseconds, which the 9 ms and 1 ms
    // steps below straddle.
    m_Client.enumerate(kFabricControlHost, 10);
    m_Fabric.unplug(kFabricControlDevice1);
    std::vector<Answer> events = Events();
    // Unplugging a port concerns both of its lanes, adapters 1 and 2, but a router has one event
    // outstanding at a time. Adapter 2 is not reported until adapter 1 has been acknowledged.
    ASSERT_EQ(events.size(), 1u) << "lane 1's unplug waits behind lane 0's";
    EXPECT_EQ(events[0].route, kFabricControlHost);
    EXPECT_EQ(events[0].hotPlugAdapter, 1);
    EXPECT_TRUE(events[0].unplug);
    EXPECT_TRUE(events[0].cm);

    // The timeout runs from the sending of the event: nothing has come after 9 ms, and the resend
    // is there at exactly 10 ms.
    m_Clock.advance(9ms);
    EXPECT_TRUE(Events().empty());
    m_Clock.advance(1ms);
    events = Events();
    ASSERT_EQ(events.size(), 1u) << "resent after the timeout";
    EXPECT_EQ(events[0].hotPlugAdapter, 1);
    // Three timeouts fit into 35 ms, yet a single resend is found, because resends do not pile up
    // while nobody looks at the ring.
    m_Clock.advance(35ms);
    EXPECT_EQ(Events().size(), 1u) << "a host that looks seldom sees one resend a look";

    // The last argument says whether an unplug is acknowledged. With false it does not match the
    // outstanding unplug, so adapter 1 is still reported after the next timeout.
    m_Client.acknowledgeHotPlug(kFabricControlHost, 1, false);
    m_Clock.advance(10ms);
    events = Events();
    ASSERT_EQ(events.size(), 1u) << "an HP_ACK for a plug does not end an unplug";
    EXPECT_EQ(events[0].hotPlugAdapter, 1);
    // The matching acknowledgement ends the event for adapter 1 and releases the one for adapter 2
    // at once, which is why the clock is not moved before the look.
    m_Client.acknowledgeHotPlug(kFabricControlHost, 1, true);
    events = Events();
    ASSERT_EQ(events.size(), 1u) << "the held event goes at once";
    EXPECT_EQ(events[0].hotPlugAdapter, 2);
    EXPECT_TRUE(events[0].unplug);
    // The released event for adapter 2 is still outstanding. Its own acknowledgement brings the
    // count to 0, and the 100 ms afterwards show that the resends have stopped too.
    EXPECT_EQ(m_Fabric.unacknowledgedHotPlugs(kFabricControlHost), 1u);
    m_Client.acknowledgeHotPlug(kFabricControlHost, 2, true);
    EXPECT_EQ(m_Fabric.unacknowledgedHotPlugs(kFabricControlHost), 0u);
    m_Clock.advance(100ms);
    EXPECT_TRUE(Events().empty());
}

TEST_F(HotPlug, ASeldomLookingHostSeesAnEventSentAndResentThenOneResendALook)
{
    m_Client.enumerate(kFabricControlHost, 10);
    m_Fabric.unplug(kFabricControlDevice1);
    // Nobody looks between the unplug and 25 ms later. The event goes out at 0 ms and again at 10
    // ms; the resend due at 20 ms is left out because one is already waiting.
    m_Clock.advance(25ms);
    const std::vector<Answer> first = Events();
    ASSERT_EQ(first.size(), 2u) << "sent, and resent 10 ms later";
    EXPECT_EQ(first[0].hotPlugAdapter, 1);
    EXPECT_EQ(first[1].hotPlugAdapter, 1);
    // A whole second holds a hundred timeouts but still yields one event.
    m_Clock.advance(1s);
    EXPECT_EQ(Events().size(), 1u) << "a receive ring would have dropped the rest";
    // The look itself restarts the timing. Counted from the take() above, 9 ms bring nothing and
    // the tenth brings the next resend.
    m_Clock.advance(9ms);
    EXPECT_TRUE(Events().empty()) << "the resends go on a timeout after the look";
    m_Clock.advance(1ms);
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(HotPlug, ARouterWithoutAValidTopologyIdHoldsItsEvents)
{
    m_Fabric.unplug(kFabricControlDevice1);
    // The held event must neither reach the host nor get lost. It goes out once enumerate() has
    // given the host router a valid ID, and it is one event because adapter 2 waits behind adapter
    // 1.
    m_Clock.advance(50ms);
    EXPECT_TRUE(Events().empty());
    m_Client.enumerate(kFabricControlHost);
    m_Clock.advance(1ms);
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(HotPlug, PluggingBackSendsAPlugEventOnceTheLinkIsInCl0)
{
    m_Client.enumerate(kFabricControlHost);
    m_Fabric.unplug(kFabricControlDevice1);
    EXPECT_EQ(Events().size(), 1u);
    // Both unplug events must be acknowledged before the port is plugged again, or the outstanding
    // one would hold back the plug events this test waits for.
    m_Client.acknowledgeHotPlug(kFabricControlHost, 1, true);
    EXPECT_EQ(Events().size(), 1u);
    m_Client.acknowledgeHotPlug(kFabricControlHost, 2, true);
    m_Fabric.plug(kFabricControlDevice1);
    // Stops one microsecond short of the end of training, so that the step of 1 us below is the
    // moment the link reaches CL0.
    m_Clock.advance(model::kLinkTrainingTime - 1us);
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(m_Client.readDword(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_0)) << "not before CL0";
    // Clears whatever the failed read left behind, so the checks after CL0 start from an empty
    // ring.
    m_Client.take();
    m_Clock.advance(1us);
    // The plug events come one at a time like the unplugs: the one for adapter 2 appears only
    // after the acknowledgement at the end of the first pass.
    for (const std::uint8_t lane : {1, 2}) {
        std::vector<Answer> events = Events();
        ASSERT_EQ(events.size(), 1u) << "adapter " << int(lane);
        EXPECT_EQ(events[0].hotPlugAdapter, lane);
        EXPECT_FALSE(events[0].unplug);
        m_Client.acknowledgeHotPlug(kFabricControlHost, lane, false);
    }
    // A trained link is not enough to reach the device again. The lock is read from the adapter of
    // the host router, which stays reachable, and then shown to turn a request for Device 1 into
    // ERR_LOCK until unlock() clears it.
    const std::optional<std::uint32_t> lock = m_Client.readDword(kFabricControlHost, Space::Adapter, 1, ADP_CS_4);
    ASSERT_TRUE(lock);
    EXPECT_NE(*lock & ADP_CS_4_LOCK, 0u) << "the port locked when its link went down";
    const std::vector<Answer> locked = m_Client.read(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_0);
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_TRUE(locked[0].is(EventCode::ERR_LOCK)) << "until unlocked";
    m_Client.unlock(kFabricControlHost, 1);
    EXPECT_TRUE(m_Client.readDword(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_0));
}

TEST_F(HotPlug, ANotificationGoesOnceAheadOfTheNextAnswer)
{
    m_Client.enumerate(kFabricControlHost);
    m_Client.enumerate(kFabricControlDevice1);
    // The notification is raised before the request is sent, and read() returns what it finds in
    // order of arrival, so it comes back ahead of the response.
    m_Fabric.raise(kFabricControlDevice1, EventCode::DP_BW, 5);
    const std::vector<Answer> answers = m_Client.read(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_0);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].is(EventCode::DP_BW));
    EXPECT_EQ(answers[0].notification.eventInfo, 5);
    EXPECT_EQ(answers[0].route, kFabricControlDevice1);
    EXPECT_EQ(answers[1].kind, Answer::Kind::ReadResponse);
    // Unlike a hot plug event, this one is not resent: a second without any acknowledgement brings
    // nothing.
    m_Clock.advance(1s);
    EXPECT_TRUE(m_Client.take().empty()) << "no acknowledgement is awaited";
}

// [Host] 1 -> [Device 1] on a manual clock, conforming or with one fault.
struct OneDevice {
    // A null fault builds a conforming bench, so a test can run the same steps with and without
    // the fault. Only the host router is enumerated, and only after the clock has let the link
    // train; requests to Device 1 are answered without a topology ID.
    explicit OneDevice(const char* fault)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        if (fault)
            builder.fault(fault);
        bench = builder.buildUnique();
        client = std::make_unique<ControlClient>(bench->find<Fabric>()->hostInterface());
        clock.advance(1s);
        client->enumerate(kFabricControlHost);
    }
    // The clock and its override come before the bench, so the bench is built on manual time and
    // destroyed before the clock. The client uses the bench's host interface and is therefore
    // declared after it.
    ManualClock clock;
    ClockOverride installed{clock};
    std::unique_ptr<Bench> bench;
    std::unique_ptr<ControlClient> client;
};

TEST(FabricFaults, ASilentRouterLeavesEveryRequestUnanswered)
{
    // The conforming pass proves that the request itself is good, so the missing answer in the
    // second pass can only be due to the fault.
    for (const bool faulty : {false, true}) {
        OneDevice setup(faulty ? "router.control.silent" : nullptr);
        ManualClock& clock = setup.clock;
        ControlClient& client = *setup.client;
        EXPECT_TRUE(client.readDword(kFabricControlHost, Space::Router, 0, ROUTER_CS_0)) << "the host router answers";
        EXPECT_EQ(client.readDword(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_0).has_value(), !faulty);
        // A second of waiting separates a silent router from a late one: the answer must not turn
        // up afterwards either.
        clock.advance(1s);
        EXPECT_TRUE(client.take().empty());
    }
}

TEST(FabricFaults, ALateFirstResponseArrivesAfterTheNextRequest)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "late" : "conforming");
        OneDevice setup(faulty ? "router.control.first_response_late" : nullptr);
        ManualClock& clock = setup.clock;
        ControlClient& client = *setup.client;
        // Sequence numbers 1 and 2 and different addresses mark the two requests, so the test can
        // tell which of them an answer belongs to.
        const std::vector<Answer> first = client.read(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_0, 1, 1);
        EXPECT_EQ(first.size(), faulty ? 0u : 1u);
        clock.advance(500ms); // the client gives up and asks again
        const std::vector<Answer> second = client.read(kFabricControlDevice1, Space::Router, 0, ROUTER_CS_1, 1, 2);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].header.sequence, 2);
        // With the fault, the first response is still missing 500 ms after its request and has
        // arrived by 600 ms, behind the answer to the second request.
        clock.advance(100ms);
        const std::vector<Answer> late = client.take();
        ASSERT_EQ(late.size(), faulty ? 1u : 0u);
        if (faulty) {
            EXPECT_EQ(late[0].header.sequence, 1) << "the stale answer to the first request";
            EXPECT_EQ(late[0].header.address, ROUTER_CS_0);
        }
    }
}

//   [Host]
//     1 |
//   [Device 1]  the router under test, a hub
//     3 |
//   [Device 2]  unplugged
TEST(FabricFaults, AHotPlugEventThatIsNotResentGoesOnceAndItsAcknowledgementStillEndsIt)
{
    // child(3) appends a level to the route, giving {1, 3}. The events under test come from Device
    // 1, whose adapters 3 and 4 are the lanes of the unplugged port.
    const Route device2 = kFabricControlDevice1.child(3);
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "not resent" : "conforming");
        BenchBuilder builder;
        builder.host().device(0, 1).device(1, 3);
        if (faulty)
            builder.fault("router.hot_plug.not_resent");
        ManualClock clock;
        ClockOverride installed{clock};
        const std::unique_ptr<Bench> bench = builder.buildUnique();
        ControlClient client(bench->find<Fabric>()->hostInterface());
        clock.advance(1s);
        client.enumerate(kFabricControlHost, 10);
        client.enumerate(kFabricControlDevice1, 10);
        client.take();
        bench->find<Fabric>()->unplug(device2);
        // The first sending is taken here in both passes, so the count after 25 ms holds resends
        // alone: one when conforming, none with the fault.
        EXPECT_EQ(client.take().size(), 1u);
        clock.advance(25ms);
        EXPECT_EQ(client.take().size(), faulty ? 0u : 1u);
        // The acknowledgement has to work even when the event was never resent. The proof is that
        // the event for adapter 4 is released at once.
        client.acknowledgeHotPlug(kFabricControlDevice1, 3, true);
        EXPECT_EQ(client.take().size(), 1u) << "lane 1's unplug, held until then";
        client.acknowledgeHotPlug(kFabricControlDevice1, 4, true);
        EXPECT_EQ(bench->find<Fabric>()->unacknowledgedHotPlugs(kFabricControlDevice1), 0u) << "the HP_ACK still ends it";
    }
}

//   [Host]
//     1 |
//   [Device]  lanes 1 to 4, no adapters 5 to 7, PCIe Up 8, PCIe Down 9, vendor-specific 10
TEST(AdapterAnswers, AbsentAdaptersAndAdapterTypesAsTheFaultsLeaveThem)
{
    // Each row names a fault and the three results it leads to. The vendor type defaults to the
    // regular value, so only the row whose fault changes it spells it out.
    struct Row
    {
        const char* name;
        const char* fault;
        EventCode absentAnswer;
        std::uint32_t pcieDownType;
        std::uint32_t vendorType = static_cast<std::uint32_t>(AdapterType::VendorSpecific);
    };
    const Row rows[] = {
        {"conforming", nullptr, EventCode::ERR_ADDR, static_cast<std::uint32_t>(AdapterType::PcieDown)},
        {"absent adapters answer ERR_ADP", "router.adapter.absent_answers_err_adp", EventCode::ERR_ADP,
         static_cast<std::uint32_t>(AdapterType::PcieDown)},
        {"an undefined PCIe Down type", "router.adapter.invalid_type", EventCode::ERR_ADDR, 0x100201},
        {"a vendor-specific type under an unnamed protocol", "router.adapter.vendor_type_unnamed", EventCode::ERR_ADDR,
         static_cast<std::uint32_t>(AdapterType::PcieDown), 0xFE0001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        ClockOverride installed{clock};
        RouterSpec device;
        // The two ports take adapters 1 to 4 and the protocol adapters start at 8, which leaves
        // the gap from 5 to 7 that the read of adapter 6 needs.
        device.adapters = {{8, AdapterType::PcieUp}, {9, AdapterType::PcieDown}, {10, AdapterType::VendorSpecific}};
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter().device(0, 1, device);
        if (row.fault != nullptr)
            builder.fault(row.fault);
        Bench bench = builder.build();
        Fabric& fabric = *bench.find<Fabric>();
        ControlClient client(fabric.hostInterface());
        clock.advance(1s);
        EnumerateBelow(client, fabric);
        client.take();
        // Adapter 6 is absent but lies below the highest adapter, 10. A conforming router
        // therefore answers ERR_ADDR, as in the error table above, and the fault turns that into
        // ERR_ADP.
        client.send(EncodeReadRequest(Route{1}, ConfigHeader{ADP_CS_2, 1, 6, Space::Adapter, 0}), Pdf::Read);
        const std::vector<Answer> answers = client.take();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].is(row.absentAnswer)) << int(answers[0].notification.eventCode);
        // peek() takes the register from the model without a control packet. The mask drops the
        // bits of the dword that are not part of the adapter type.
        EXPECT_EQ(fabric.peek(Route{1}, Space::Adapter, 9, ADP_CS_2).value_or(0) & ADP_CS_2_TYPE_MASK, row.pcieDownType);
        EXPECT_EQ(fabric.peek(Route{1}, Space::Adapter, 10, ADP_CS_2).value_or(0) & ADP_CS_2_TYPE_MASK, row.vendorType);
    }
}

} // namespace
