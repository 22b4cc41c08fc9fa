// The control port against small bench topologies: configuration-space
// transactions two routers deep, the error notifications routers answer with,
// frames the routers drop, late responses, notifications and hot plug events
// met on the way, acknowledgements, descriptors and tunnelled traffic.
#include "ControlPortFixture.h"

#include "BenchFrames.h"

#include "benchsim/EventLog.h"
#include "benchsim/fabric/ControlPacketEngine.h"
#include "benchsim/fabric/Route.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "fabricsvc/traffic/TrafficParameters.h"
#include "groundwork/ByteOrder.h"

#include <array>
#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr unsigned short kTopologyIdLow = 2;
// Marks a value that no answer has filled. ReadDwordFromUSB4ConfigSpace puts it in its out value
// when the read brings no data, even over a 0; tests that call ReceiveRouterResponse directly set
// it beforehand to see that it stays.
constexpr unsigned int kDeadBeef = 0xDEADBEEF;

// Describes a control frame by its length in bytes and its end-of-frame PDF. A read request takes
// 16: 8 of route, 4 of address and size, 4 of CRC. The length is cut to 16 bits.
TransmitDescriptorParameters RequestDescriptor(unsigned int length, EUSB4ControlProtocol eof)
{
    TransmitDescriptorParameters descriptor;
    descriptor.m_dataLength = static_cast<std::uint16_t>(length);
    descriptor.m_eofPdf = eof;
    descriptor.m_requestStatus = true;
    return descriptor;
}

//   [Host]
//     1 |
//   [Device 1]
//     3 |
//   [Device 2]
class TwoDeep : public ControlPortTest
{
protected:
    // Device 2 is left without a Topology ID, so tests may write those dwords freely. The rings
    // come first because Enumerate sends its writes through them.
    TwoDeep() : ControlPortTest(BenchBuilder().host().device(0, 1).device(1, 3))
    {
        SetRings();
        Enumerate(kHostRoute);
        Enumerate(kDevice1);
    }
};

TEST_F(TwoDeep, ReadsAndWritesReachARouterTwoDeep)
{
    // Dword 2 of a router that is not enumerated serves as scratch space. The write is checked
    // twice: through the port, and by a peek into the bench that does not depend on the port's
    // read path.
    ASSERT_EQ(m_port.WriteDwordToUSB4ConfigSpace(kDevice2, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdLow,
                                                 0x00005678, false),
              NO_ERROR);
    unsigned int value = 0;
    ASSERT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice2, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdLow, value,
                                                  nullptr, false),
              NO_ERROR);
    EXPECT_EQ(value, 0x5678u);
    EXPECT_EQ(m_fabric.peek(fabric::Route{1, 3}, fabric::Space::Router, 0, kTopologyIdLow), 0x5678u);
    EXPECT_EQ(m_fabric.peek(fabric::Route{1}, fabric::Space::Router, 0, kTopologyIdLow), 1u)
        << "Device 1 keeps its own";

    // Only the bits of the mask change.
    ASSERT_EQ(m_port.WriteDwordWithMaskToUSB4ConfigSpace(kDevice2, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdLow,
                                                         0x1200, 0xFF00),
              NO_ERROR);
    // The new value is given in its final position, not shifted to the mask: 0x5678 loses 0x5600
    // and gains 0x1200, which makes 0x1278.
    EXPECT_EQ(m_fabric.peek(fabric::Route{1, 3}, fabric::Space::Router, 0, kTopologyIdLow), 0x1278u);

    // One call covers dwords 2 and 3. The halves differ, 0x301 and 3, so that a swap would show in
    // the value read back.
    ASSERT_EQ(m_port.WriteQwordToUSB4ConfigSpace(kDevice2, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdLow,
                                                 0x0000000300000301ul),
              NO_ERROR);
    unsigned long qword = 0;
    ASSERT_EQ(m_port.ReadQwordFromUSB4ConfigSpace(kDevice2, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdLow, qword),
              NO_ERROR);
    EXPECT_EQ(qword, 0x0000000300000301ul) << "the lower dword address in the low half";

    // The spare byte in front makes the destination start at an odd offset, so the port may not
    // rely on a dword-aligned buffer. The size passed below, 16, leaves that byte out.
    std::array<unsigned char, 4 * 4 + 1> bytes{};
    unsigned char size = 0;
    ASSERT_EQ(m_port.ReadRegistersFromUSB4ConfigSpace(kDevice2, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, 4,
                                                      bytes.data() + 1, 16, &size, false),
              NO_ERROR);
    // The size comes back in dwords, not bytes: 4 for the 16 bytes filled.
    EXPECT_EQ(size, 4);
    // Dword 2 starts at byte 1 + 4 * 2 = 9 and is stored little-endian. It still holds the low
    // half of the qword written above.
    EXPECT_EQ(byteorder::GetLe<std::uint32_t>(bytes.data() + 1 + 4 * kTopologyIdLow), 0x301u);

    // The router answers from the adapter its upstream link arrives on.
    unsigned char adapter = 0;
    ASSERT_EQ(m_port.GetAdapterNumberFromUSB4ConfigSpaceReadRequest(kDevice2, adapter, false), NO_ERROR);
    EXPECT_EQ(adapter, 1);
}

// The two Enumerate calls of the constructor send four requests each: a read and a write for the
// masked write, then two plain writes. Eight requests are two full rounds of a two-bit counter, so
// the first read here carries 0 again.
TEST_F(TwoDeep, ConfigurationRequestsCarrySequenceNumbersThatAdvance)
{
    const std::uint64_t mark = Mark();
    unsigned int value = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, value, nullptr,
                                                      false),
                  NO_ERROR);
    std::vector<unsigned int> sequences;
    // Nothing but the five reads goes out after the mark, so each frame can be parsed as a read
    // request.
    for (auto const& frame : SentSince(mark))
        sequences.push_back(ConfigPacketReadRequest(frame.data(), unsigned(frame.size())).SequenceNumber());
    // The fifth request shows the wrap from 3 to 0.
    EXPECT_EQ(sequences, (std::vector<unsigned int>{0, 1, 2, 3, 0}));
}

// One read that a router refuses. The code in sent is expected both as the return value and in the
// event out parameter.
struct RefusedAccess
{
    char const* name;
    RouteString route;
    EUSB4ConfigurationSpace space;
    unsigned char adapter;
    unsigned short address;
    EUSB4EventCode sent; // the error notification the router answers with
};

//   [Host] 3 (nothing)
//     1 |
//   [Device 1] 3 locked
//     3 |
//   [Device 2]
class Refusals : public ControlPortTest
{
protected:
    // The lock belongs to Device 1, the router just added. Device 2 sits behind that adapter, so
    // it is present on the bench but requests to it stop at Device 1.
    Refusals() : ControlPortTest(BenchBuilder().host().device(0, 1).locked(3).device(1, 3))
    {
        SetRings();
        Enumerate(kHostRoute);
        Enumerate(kDevice1);
    }
};

TEST_F(Refusals, EachErrorNotificationEndsTheWaitWithItsCode)
{
    // The first hop names an adapter of the host router. Adapter 3 is a lane with nothing attached
    // and adapter 5 is no lane at all, which is why the two routes fail with different codes.
    const RouteString nothingThere(3, 0, 0, 0, 0, 0, 0);
    const RouteString throughProtocolAdapter(5, 0, 0, 0, 0, 0, 0);
    const std::vector<RefusedAccess> cases = {
        {"router space past its end", kDevice1, USB4_ROUTER_CONFIGURATION_SPACE, 0, 0x1F00, ERR_ADDR},
        {"adapter past Max Adapter", kDevice1, USB4_ADAPTER_CONFIGURATION_SPACE, 60, 0, ERR_ADP},
        {"route through an adapter that is no lane", throughProtocolAdapter, USB4_ROUTER_CONFIGURATION_SPACE, 0, 0,
         ERR_ADP},
        {"route through a locked adapter", kDevice2, USB4_ROUTER_CONFIGURATION_SPACE, 0, 0, ERR_LOCK},
        {"route over a lane with no link", nothingThere, USB4_ROUTER_CONFIGURATION_SPACE, 0, 0, ERR_CONN},
    };
    for (RefusedAccess const& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int value = 0;
        EUSB4EventCode seen = NO_ERROR;
        // The wait ends on the notification itself. A time-out would throw here, since
        // m_allowResponseTimeout is not set.
        EXPECT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(c.route, c.adapter, c.space, c.address, value, &seen, false),
                  c.sent);
        EXPECT_EQ(seen, c.sent);
        EXPECT_EQ(value, kDeadBeef) << "the caller's value is untouched";
    }
}

// A masked write reads the dword, merges the masked bits and writes the result. When the read is
// refused there is nothing to merge into, so the error is returned and the write must not follow.
TEST_F(Refusals, AMaskedWriteWhoseReadIsRefusedWritesNothing)
{
    const std::uint64_t mark = Mark();
    EXPECT_EQ(m_port.WriteDwordWithMaskToUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0x1F00, 1, 1),
              ERR_ADDR);
    ASSERT_EQ(SentSince(mark).size(), 1u) << "only the read request went";
}

TEST_F(Refusals, ARequestOfNoDwordsEarnsErrLen)
{
    // A read request whose Read Size is 0, with a CRC that fits it.
    std::vector<std::uint8_t> bytes =
        ImageOf(ConfigPacketReadRequest(kDevice1, 0, 1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0));
    // Dword 2 lies little-endian in bytes 8 to 11, so bits 18:16 are the low three bits of byte 10
    // and bits 15:13 the top three of byte 9. The mask 0xC0 also clears bits 21:19, which are part
    // of the adapter number and already 0 in this request.
    bytes[10] &= 0xC0; // Read Size, bits 18:13 of dword 2
    bytes[9] &= 0x1F;
    auto request = std::make_unique<ConfigPacketReadRequest>(bytes.data(), unsigned(bytes.size()));
    // The old CRC covered a Read Size of 1. Without a new one the router would drop the frame for
    // its CRC and never get as far as the length.
    request->ComputeCRC();
    // release() hands the request over to the pair, so it must not be used through the unique_ptr
    // afterwards.
    TxTrafficPair pair(new TransmitDescriptor(16, PDF_NONE, PDF_READ, false, true, false, 0), request.release());
    m_port.ControlPortTransmit(&pair);

    // The request went out through ControlPortTransmit, so its answer is collected by hand. A
    // value set beforehand shows that the error path leaves info.data alone.
    unsigned int value = kDeadBeef;
    USB4ControlPortAccess::ResponsePacketInfo info;
    info.expectedSize = 1;
    info.data = &value;
    EXPECT_EQ(m_port.ReceiveRouterResponse(USB4_READ_RESPONSE, info, false), ERR_LEN);
    EXPECT_EQ(value, kDeadBeef);
}

// A router does not answer a frame with a bad CRC, not even with an error notification. The sender
// therefore learns of it only by the time-out, and the bench's note is the one place that gives
// the reason.
TEST_F(TwoDeep, ARequestWithABadCrcIsDroppedAndTheWaitTimesOut)
{
    ReadRequestParameters request;
    request.m_routeString = kDevice1;
    request.m_configurationSpace = USB4_ROUTER_CONFIGURATION_SPACE;
    const TransmitDescriptorParameters descriptor = RequestDescriptor(16, PDF_READ);
    std::unique_ptr<ITrafficPair> pair = TrafficGenerator::Generate(&descriptor, &request, true);
    ASSERT_NE(pair, nullptr);
    const std::uint64_t mark = Mark();
    m_port.ControlPortTransmit(pair.get());
    EXPECT_EQ(NotesSince(mark, "CRC"), 1u) << "the bench says why it dropped the frame";

    unsigned int value = kDeadBeef;
    USB4ControlPortAccess::ResponsePacketInfo info;
    info.expectedSize = 1;
    info.data = &value;
    // The same empty ring is waited on twice. By default the time-out throws; with
    // m_allowResponseTimeout set it becomes a return code. In both cases the caller's value is
    // left as it was.
    EXPECT_EQ(ThrownText([&] { m_port.ReceiveRouterResponse(USB4_READ_RESPONSE, info, false); }),
              "0 packets received (packet timeout expired)");
    m_port.m_allowResponseTimeout = true;
    EXPECT_EQ(m_port.ReceiveRouterResponse(USB4_READ_RESPONSE, info, false), RESPONSE_TIMED_OUT);
    EXPECT_EQ(value, kDeadBeef);
}

//   [Host]
//     1 |
//   [Device 1]  its first response leaves 600 ms late
class LateFirstResponse : public ControlPortTest
{
protected:
    // Only the host router is enumerated. Enumerating Device 1 would use up its first response,
    // the late one, before the test makes its own read.
    LateFirstResponse()
        : ControlPortTest(BenchBuilder().host().device(0, 1).fault(fabric::kFirstResponseLate))
    {
        SetRings();
        Enumerate(kHostRoute);
    }
};

TEST_F(LateFirstResponse, ALateResponseIsDroppedAndTheNextReadGetsItsOwnAnswer)
{
    constexpr unsigned short kOther = 4;
    const std::optional<std::uint32_t> first = m_fabric.peek(fabric::Route{1}, fabric::Space::Router, 0, 0);
    const std::optional<std::uint32_t> other = m_fabric.peek(fabric::Route{1}, fabric::Space::Router, 0, kOther);
    // peek returns an optional, so both must hold a value before they are compared. The two dwords
    // must also differ, or the last check could not tell the late answer from the right one.
    ASSERT_TRUE(first && other);
    ASSERT_NE(*first, *other);

    unsigned int value = 0;
    m_port.m_allowResponseTimeout = true;
    // This wait gives up before the 600 ms are over, so the answer to sequence number 0 is still
    // on its way when the next request goes out.
    EXPECT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, value, nullptr,
                                                  false),
              RESPONSE_TIMED_OUT);
    // Back to throwing, so that a time-out of the second read cannot pass as an ordinary result.
    m_port.m_allowResponseTimeout = false;
    // The late answer to dword 0 arrives first, then the answer to the next read.
    m_clock.advance(200ms);
    ASSERT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, kOther, value,
                                                  nullptr, false),
              NO_ERROR);
    EXPECT_EQ(value, *other);
    // Both answers come from the same route and are both Read Responses. Address and sequence
    // number tell them apart: 0x0 with 0 is dropped, 0x4 with 1 is taken.
    EXPECT_TRUE(Logged("Dropped a late Read Response (route 0 0 0 0 0 0 1, address 0x0, sequence number 0) while "
                       "waiting for the answer to route 0 0 0 0 0 0 1, address 0x4, sequence number 1"));
}

//   [Host] 3 -> [Device 0 0 0 0 0 0 3]
//     1 |
//   [Device 1]  its first response leaves 600 ms late
class LateResponseAndHotPlug : public ControlPortTest
{
protected:
    // Enumerate is left to the test, which needs a longer Notification Timeout on the host router
    // than the default. The device on adapter 3 is there to be unplugged.
    LateResponseAndHotPlug()
        : ControlPortTest(BenchBuilder().host().device(0, 1).device(0, 3).fault(fabric::kFirstResponseLate))
    {
        SetRings();
    }
};

TEST_F(LateResponseAndHotPlug, OneDeadlineBoundsTheWaitWhateverArrivesMeanwhile)
{
    // The host router resends a hot unplug event every 100 ms, which nobody acknowledges.
    Enumerate(kHostRoute, 100);
    // With processing off the port does not acknowledge the event, so the host router goes on
    // resending it and packets keep arriving during the wait.
    m_port.m_allowPlugEventProcess = false;
    m_fabric.unplug(fabric::Route{3});
    // Were the wait to start again with every packet, the late answer would arrive within it.
    m_port.m_allowResponseTimeout = true;
    unsigned int value = 0;
    EUSB4EventCode met = NO_ERROR;
    // A plug event does not end the read: it is reported in met while the wait goes on to its
    // deadline. The value shows that the answer 600 ms late was not taken.
    EXPECT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, value, &met, false),
              RESPONSE_TIMED_OUT);
    EXPECT_EQ(met, HOT_UNPLUG_EVENT_RECEIVED);
    EXPECT_EQ(value, kDeadBeef);
}

// One response put on the ring, what the caller expects of it, and the text of the exception. An
// empty text means the response is accepted. The response is a shared_ptr because a vector copies
// its elements out of an initializer list.
struct SizeRule
{
    char const* name;
    EUSB4TrafficObjectType expected;
    unsigned char expectedSize;
    bool withSizeOut;
    std::shared_ptr<ITrafficObject> response;
    EUSB4ControlProtocol pdf;
    std::string thrown;
};

TEST_F(TwoDeep, ResponsesAreCheckedForKindAndSize)
{
    const RouteString fromRouter(1, 0, 0, 0, 0, 0, 0, true);
    const std::array<unsigned int, 2> data{0x11, 0x22};
    auto readResponse = [&](unsigned char size) {
        return std::make_shared<ConfigPacketReadResponse>(fromRouter, 0, size, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0,
                                                          data.data());
    };
    auto writeResponse = [&](unsigned char size) {
        return std::make_shared<ConfigPacketWriteResponse>(fromRouter, 0, size, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0);
    };
    // Without a size out parameter the count must match exactly. With one, a longer read response
    // is accepted and cut to the expected size, while a shorter one still throws at the first
    // missing dword. An expected size of 0 is refused even though a response is there.
    const std::vector<SizeRule> cases = {
        {"two dwords for one", USB4_READ_RESPONSE, 1, false, readResponse(2), PDF_READ,
         "Read Response contains 2 DWs (Expected 1 DW)"},
        {"two dwords for one, size asked for", USB4_READ_RESPONSE, 1, true, readResponse(2), PDF_READ, ""},
        {"one dword for two, size asked for", USB4_READ_RESPONSE, 2, true, readResponse(1), PDF_READ,
         "Attempted to get Read Data DW 1 (0-based) when only 1 DWs are in the Read Response"},
        {"a write response for a read", USB4_READ_RESPONSE, 1, false, writeResponse(1), PDF_WRITE,
         "Write Response packet received, expected Read Response packet"},
        {"one dword written of two", USB4_WRITE_RESPONSE, 2, false, writeResponse(1), PDF_WRITE,
         "Write Response indicates successful write of 1 DWs (Expected 2 DWs)"},
        {"nothing to check against", USB4_WRITE_RESPONSE, 0, false, writeResponse(1), PDF_WRITE,
         "Internal Error: Unable to Verify Read Response's Read Size since expected size is 0."},
    };
    for (SizeRule const& c : cases) {
        SCOPED_TRACE(c.name);
        // A response is used up by its case even when the check throws, so the next case starts
        // with an empty ring.
        Inject(*c.response, c.pdf);
        std::array<unsigned int, 2> out{};
        unsigned char size = 0;
        USB4ControlPortAccess::ResponsePacketInfo info;
        info.expectedSize = c.expectedSize;
        info.data = out.data();
        info.sizeOut = c.withSizeOut ? &size : nullptr;
        EXPECT_EQ(ThrownText([&] { m_port.ReceiveRouterResponse(c.expected, info, false); }), c.thrown);
        if (c.thrown.empty()) {
            // The size out parameter tells how many dwords the response carried, 2, not how many
            // were copied. Only 0x11 reaches the caller; 0x22 is left out.
            EXPECT_EQ(size, 2);
            EXPECT_EQ(out[0], 0x11u);
            EXPECT_EQ(out[1], 0u) << "no more than asked for";
        }
    }
}

// A notification met during a read is reported through the event out parameter and does not fail
// the read. The last argument decides whether it is also acknowledged.
TEST_F(TwoDeep, ANotificationInTheMiddleOfAReadIsAcknowledgedAndTheReadGoesOn)
{
    Enumerate(kDevice1);
    for (bool classifyOnly : {false, true}) {
        SCOPED_TRACE(classifyOnly ? "classify only" : "processed");
        const std::uint64_t mark = Mark();
        // Raised before the read, so the notification is on the ring ahead of the response and the
        // wait has to get past it.
        m_fabric.raise(fabric::Route{1}, fabric::EventCode::DP_BW, 0);
        unsigned int value = 0;
        EUSB4EventCode met = NO_ERROR;
        ASSERT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdLow,
                                                      value, &met, classifyOnly),
                  NO_ERROR);
        EXPECT_EQ(value, 1u) << "Device 1's Topology ID";
        EXPECT_EQ(met, DP_BW);
        // Classifying sends just the read request. Processing adds one acknowledgement, which
        // makes two frames.
        EXPECT_EQ(SentSince(mark).size(), classifyOnly ? 1u : 2u) << "the read request, and the acknowledgement";
    }
}

TEST_F(TwoDeep, ClearingRingZeroAcknowledgesWhatItShould)
{
    Enumerate(kDevice1);
    struct Case
    {
        fabric::EventCode raised;
        bool enhanced;
        EUSB4ControlProtocol acknowledgement; // PDF_NONE: none
    };
    // Whether an acknowledgement goes out depends on the event: DP_BW and ERR_LINK get one,
    // ERR_ADDR and ROP_CMPLT do not. The enhanced setting changes the kind of acknowledgement.
    const std::vector<Case> cases = {
        {fabric::EventCode::DP_BW, false, PDF_NOTIFICATION_ACK},
        {fabric::EventCode::DP_BW, true, PDF_ENHANCED_NOTIFICATION_ACK},
        {fabric::EventCode::ERR_LINK, false, PDF_NOTIFICATION_ACK},
        {fabric::EventCode::ERR_ADDR, false, PDF_NONE},
        {fabric::EventCode::ROP_CMPLT, false, PDF_NONE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(fabric::EventCodeName(c.raised));
        // Set anew for each case, because the setting stays on the port and would carry over from
        // the enhanced case.
        m_port.m_sendEnhancedNotificationAcks = c.enhanced;
        const std::uint64_t mark = Mark();
        m_fabric.raise(fabric::Route{1}, c.raised, 0);
        m_port.ClearAndAckReceivedPackets();
        const auto sent = SentSince(mark);
        if (c.acknowledgement == PDF_NONE) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // A plain acknowledgement is the 8-byte route and the 4-byte CRC, 12 in all. The enhanced
        // one has a further dword.
        const std::size_t length = c.acknowledgement == PDF_NOTIFICATION_ACK ? 12 : 16;
        EXPECT_EQ(sent[0].size(), length);
        // The acknowledgement goes to the router that raised the event, Device 1. It travels down
        // from the host, so the CM bit, set on packets meant for the connection manager, must be
        // clear.
        EXPECT_EQ(RouteString(sent[0].data(), 8).ToHALFormatString().std_string(), "0 0 0 0 0 0 1");
        EXPECT_FALSE(RouteString(sent[0].data(), 8).CMBit());
    }
}

TEST_F(TwoDeep, AHotPlugEventIsResentUntilAcknowledged)
{
    Enumerate(kDevice1);
    m_port.m_allowPlugEventProcess = false;
    // Device 2 hangs on two lane adapters of Device 1, 3 and 4, so one unplug raises two events. A
    // router holds the second back until the first is acknowledged.
    m_fabric.unplug(fabric::Route{1, 3});
    unsigned int count = 0;
    unsigned long interval = 0;
    unsigned char adapter = 0;
    CSafeString route;
    // Classifying counts the matching packets without answering them, so the copies pile up at the
    // 10 ms interval that Enumerate set by default.
    EXPECT_EQ(m_port.GetNotificationPacket(HOT_UNPLUG_EVENT_RECEIVED, 1000, &count, &interval, &adapter, &route,
                                           nullptr, ACKNOWLEDGE_EVENT_CLASSIFY),
              HOT_UNPLUG_EVENT_RECEIVED);
    EXPECT_GE(count, 2u) << "sent again while nobody acknowledged it";
    EXPECT_EQ(m_fabric.unacknowledgedHotPlugs(fabric::Route{1}), 2u) << "lane 4's unplug waits behind lane 3's";

    // Lane 3's unplug is acknowledged (copies of it already on their way may
    // be acknowledged again); only then does lane 4's come.
    m_port.m_allowPlugEventProcess = true;
    std::vector<unsigned> acknowledged;
    // Stops at the first acknowledgement for lane 4. The limit of eight keeps the loop finite if
    // that event never comes; the checks after the loop then fail.
    while (acknowledged.size() < 8 && (acknowledged.empty() || acknowledged.back() != 4)) {
        const std::uint64_t mark = Mark();
        ASSERT_EQ(m_port.GetNotificationPacket(HOT_UNPLUG_EVENT_RECEIVED, 1000, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, ACKNOWLEDGE_EVENT_PROCESS),
                  HOT_UNPLUG_EVENT_RECEIVED);
        const auto sent = SentSince(mark);
        ASSERT_EQ(sent.size(), 1u);
        // The acknowledgement is itself a notification packet. Its event info names the adapter
        // whose event it answers.
        const ConfigPacketNotification ack(sent[0].data(), unsigned(sent[0].size()));
        EXPECT_EQ(ack.EventCode(), HP_ACK);
        EXPECT_EQ(ack.Plug(), 3) << "an unplug";
        acknowledged.push_back(ack.EventInfo());
    }
    ASSERT_GE(acknowledged.size(), 2u);
    EXPECT_EQ(acknowledged.front(), 3u);
    EXPECT_EQ(acknowledged.back(), 4u);
    // A valid run looks like 3, 3, 4: copies of lane 3's event may repeat, but everything before
    // the last entry has to be 3.
    for (std::size_t i = 0; i + 1 < acknowledged.size(); ++i)
        EXPECT_EQ(acknowledged[i], 3u) << "lane 4's unplug came before lane 3's was acknowledged";
    EXPECT_EQ(m_fabric.unacknowledgedHotPlugs(fabric::Route{1}), 0u);
    // The key is the route followed by the adapter, and false stands for unplugged.
    EXPECT_EQ(m_port.GetRoutersPlugged().at("0 0 0 0 0 0 1, 3"), false);

    // Acknowledged: nothing more comes.
    m_clock.advance(500ms);
    // 500 ms is fifty times the resend interval, long enough for another copy to show up if an
    // event were still open.
    EXPECT_TRUE(m_port.CheckRing0ReceiveRingEmpty());
}

// Looking for one notification takes other packets off the ring as well. The port keeps those and
// offers them to the next call, so nothing is lost when events arrive together.
TEST_F(TwoDeep, WhatArrivesWithTheNotificationLookedForWaitsForTheNextRead)
{
    Enumerate(kDevice1);
    m_fabric.raise(fabric::Route{1}, fabric::EventCode::DP_BW, 0);
    m_fabric.raise(fabric::Route{1}, fabric::EventCode::ERR_LINK, 5);
    EXPECT_EQ(m_port.GetNotificationPacket(DP_BW, 1000, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           ACKNOWLEDGE_EVENT_CLASSIFY),
              DP_BW);
    EXPECT_FALSE(m_port.CheckRing0ReceiveRingEmpty()) << "the port holds the ERR_LINK";
    unsigned char adapter = 0;
    CSafeString route;
    // A wait of 0 is enough because the packet is already held by the port. Adapter 5 is the one
    // it was raised with, so its contents were kept too.
    EXPECT_EQ(m_port.GetNotificationPacket(ERR_LINK, 0, nullptr, nullptr, &adapter, &route, nullptr,
                                           ACKNOWLEDGE_EVENT_CLASSIFY),
              ERR_LINK);
    EXPECT_EQ(adapter, 5);
    EXPECT_EQ(route.std_string(), "0 0 0 0 0 0 1");
    EXPECT_TRUE(m_port.CheckRing0ReceiveRingEmpty());
}

TEST_F(TwoDeep, ReceivedTrafficIsLookedAtTakenOrCleared)
{
    Enumerate(kDevice1);
    m_fabric.raise(fabric::Route{1}, fabric::EventCode::DP_BW, 0);
    // The passive look leaves the packet in place; the emptiness check and the read that follow
    // still find it.
    EXPECT_TRUE(m_port.IsPacketReceived(0, true)) << "a passive look";
    EXPECT_FALSE(m_port.CheckRing0ReceiveRingEmpty());
    ReceivedTraffic received;
    m_port.ReadRXRing(0, received, false);
    ReceivedTrafficVectorCleaner cleaner(received);
    ASSERT_EQ(received->size(), 1u);
    EXPECT_EQ(received->front()->GetPacket()->Type(), USB4_NOTIFICATION);
    EXPECT_TRUE(m_port.CheckRing0ReceiveRingEmpty());
    // Frees the packets taken so far before received is filled again further down.
    cleaner.DoFree();

    // Notifications that go once: errors raised unasked would come again.
    m_fabric.raise(fabric::Route{1}, fabric::EventCode::DP_BW, 0);
    m_fabric.raise(fabric::Route{1}, fabric::EventCode::DP_BW, 1);
    // Both waiting notifications go at once, unlike a read for one event, which keeps what it did
    // not look for.
    m_port.ClearReceivedPackets(0);
    EXPECT_TRUE(m_port.CheckRing0ReceiveRingEmpty());
    EXPECT_FALSE(m_port.IsPacketReceived(0, false));
    m_port.ReadRXRing(0, received, true);
    EXPECT_TRUE(received->empty()) << "nothing came within the ring time-out";
}

TEST_F(TwoDeep, ANotificationThatNeverComesLeaves255AndZeros)
{
    // Start values that cannot pass for results: the call must overwrite 7 with 0 and the text
    // with the all-zero route. Finding nothing is not an error and returns NO_ERROR.
    unsigned int count = 7;
    CSafeString route = "x";
    EXPECT_EQ(m_port.GetNotificationPacket(ERR_LINK, 1000, &count, nullptr, nullptr, &route, nullptr,
                                           ACKNOWLEDGE_EVENT_PROCESS),
              NO_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(route.std_string(), "0 0 0 0 0 0 0");
}

TEST_F(TwoDeep, PendingPlugEventIsProcessedOnceAndTheLastOneAgainOnRequest)
{
    const std::uint64_t mark = Mark();
    // With no event pending the call sends nothing.
    m_port.ProcessPlugPacket();
    EXPECT_TRUE(SentSince(mark).empty());
    // The event is set directly on the port, without a packet from the bench, so the frames
    // counted below come from these calls alone.
    m_port.m_pendingPlugEvent = PlugEventInfo{3, kDevice1, true};
    m_port.ProcessPlugPacket();
    // The first call uses up the pending event, so this one adds no frame.
    m_port.ProcessPlugPacket();
    EXPECT_EQ(SentSince(mark).size(), 1u);
    m_port.ProcessLastUsedPlugPacket();
    const auto sent = SentSince(mark);
    ASSERT_EQ(sent.size(), 2u);
    // The event is remembered after use, and the repeated acknowledgement matches the first byte
    // for byte.
    EXPECT_EQ(sent[0], sent[1]);
}

TEST_F(TwoDeep, RingOperationsNeedTheRingsButRegisterReadsDoNot)
{
    m_port.UnsetControlPortAccessRings();
    unsigned int value = 0;
    // Each call checks for the rings itself and throws instead of following a missing pointer. The
    // message differs between calls and is compared in full, so a change of wording breaks this
    // test.
    EXPECT_EQ(ThrownText([&] {
                  m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, value, nullptr,
                                                      false);
              }),
              "Internal failure:  USB4 Port Access not Initialized");
    EXPECT_EQ(ThrownText([&] { m_port.IsPacketReceived(0, false); }), "Internal failure:  port access not intialized");
    EXPECT_EQ(ThrownText([&] { m_port.EnableTxRing(0); }), "Internal failure:  USB4 Port Access not Initialized");
    // Register reads go through the register window and need no ring. The low 11 bits of the
    // capabilities hold the number of rings, 12 on this bench.
    EXPECT_EQ(m_port.GetHostInterfaceCapabilities() & 0x7FF, 12u);
    EXPECT_EQ(m_port.GetHostRouterReset(), 0u);
    // Replaces both managers, which is fine here because the port gave up its pointers above. Ring
    // 1 still does not exist, so the message changes from missing rings to a missing ring.
    SetRings();
    EXPECT_EQ(ThrownText([&] { m_port.EnableTxRing(1); }), "Internal failure:  TX Ring 1 does not exist");
}

TEST_F(TwoDeep, RegisterRequestsAreCheckedBeforeAnythingIsSent)
{
    const std::uint64_t mark = Mark();
    // 61 dwords are 244 bytes, which still fits the unsigned char for the size. With room enough
    // in the buffer, the first refusal can only be about the count.
    std::array<unsigned int, 61> buffer{};
    auto read = [&](unsigned char count, unsigned char size) {
        return ThrownText([&] {
            m_port.ReadRegistersFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, count,
                                                    buffer.data(), size, false);
        });
    };
    auto write = [&](void const* data, unsigned char count, unsigned char size) {
        return ThrownText([&] {
            m_port.WriteRegistersToUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, count, data, size,
                                                   false);
        });
    };
    EXPECT_EQ(read(61, 244), "Internal failure: Read Request size is invalid (requested 61 DWs)");
    // The buffer size is in bytes and the count in dwords: 4 dwords need 16 bytes and 12 are
    // offered.
    EXPECT_EQ(read(4, 12),
              "Internal Failure: Buffer is not big enough to hold response Read Data (Buffer = 12 bytes, Want 4 DWs)");
    EXPECT_EQ(write(nullptr, 1, 4), "Internal Failure:  No Write Data given for Write Request");
    EXPECT_EQ(write(buffer.data(), 0, 4), "Internal failure: Write Request size is invalid (requested 0 DWs)");
    EXPECT_EQ(write(buffer.data(), 2, 4),
              "Internal Failure: Buffer is not big enough to hold response Write Data (Buffer = 4 bytes, Want 2 DWs)");
    // The checks come before any transmission, so a bad call leaves no request without its answer.
    EXPECT_TRUE(SentSince(mark).empty());
}

// The same bench with the rings fresh: nothing sent before the test.
class FreshRings : public ControlPortTest
{
protected:
    // No Enumerate here: its requests would move the producer index, and the test counts
    // descriptors from the start of the ring.
    FreshRings() : ControlPortTest(BenchBuilder().host().device(0, 1).device(1, 3)) { SetRings(); }
};

TEST_F(FreshRings, DescriptorWindowsWrapFromTheStartOfTheRingToItsEnd)
{
    unsigned int value = 0;
    // One request moves the transmit producer index from 0 to 1, so descriptor 0 is the latest one
    // used.
    ASSERT_EQ(m_port.ReadDwordFromUSB4ConfigSpace(kDevice1, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, value, nullptr,
                                                  false),
              NO_ERROR);
    std::array<std::array<std::uint8_t, 16>, 3> copies{};
    std::vector<void*> destinations{copies[0].data(), copies[1].data(), copies[2].data()};
    m_port.ReadRingLatestUsedTransmitDescriptors(&destinations, 0, 3);
    for (unsigned int k = 0; k < 3; ++k) {
        // The window runs backwards from the latest descriptor and wraps at the start of the ring:
        // k = 0 gives 0, k = 1 gives 31 and k = 2 gives 30.
        const unsigned int i = (32 + 0 - k) % 32; // producer 1: descriptors 0, 31, 30
        std::array<std::uint8_t, 16> inDma{};
        // Descriptors are 16 bytes apart. Reading them straight from the bench's memory gives a
        // reference that does not go through the port.
        ASSERT_TRUE(m_hi.dma().readPhysical(m_tx0->DescriptorRingAddress() + 16 * i, inDma));
        EXPECT_EQ(copies[k], inDma) << "element " << k;
    }
    // The vector has three elements, yet the message is about the ring's 32 descriptors, so the
    // ring size is checked before the vector size. The next call, for 4, gets past that and fails
    // on the vector.
    EXPECT_EQ(ThrownText([&] { m_port.ReadRingNextReceiveDescriptors(&destinations, 0, 33); }),
              "Internal Error: Requested 33 RX Descriptors, when only 32 RX Descriptors exist in RX Ring 0.");
    EXPECT_EQ(ThrownText([&] { m_port.ReadRingNextTransmitDescriptors(&destinations, 0, 4); }),
              "Internal Error: Vector for TX Descriptor's size (3) < number of desired descriptors (4)");
}

TEST_F(TwoDeep, ReceiveControlAddsItsPdfsToTheMasks)
{
    // The first PDF goes into the low half of the mask register and the second into the high half.
    // The second call must keep the bits of the first, so all four are expected at the end.
    m_port.SetRXRingControl(0, true, false, 0, true, PDF_READ, PDF_NOTIFICATION);
    m_port.SetRXRingControl(0, true, false, 0, true, PDF_WRITE, PDF_HOT_PLUG);
    EXPECT_EQ(m_hi.peekRegister(hi_regs::RX_RING_PDF_MASKS), (1u << PDF_READ | 1u << PDF_WRITE) |
                                                                 ((1u << PDF_NOTIFICATION | 1u << PDF_HOT_PLUG) << 16));
}

TEST_F(TwoDeep, ResetsRequestTheirBitAndTheBenchClearsIt)
{
    // Both resets use bit 0 of their register. It has to read 0 again after the call, seen once
    // through the port and once directly on the bench.
    m_port.ResetHostRouter();
    EXPECT_EQ(m_port.GetHostRouterReset() & 1u, 0u);
    m_port.ResetHostInterface();
    EXPECT_EQ(m_hi.peekRegister(hi_regs::HOST_INTERFACE_RESET) & 1u, 0u);
}

//   [Host] 12 rings, ring 1 looped nowhere
class Tunnelled : public ControlPortTest
{
protected:
    Tunnelled() : ControlPortTest(BenchBuilder().host())
    {
        SetRings();
        m_tx1 = std::make_unique<TXRingManager>(1, 32, 4096, RingManager::RAW_MODE, false, m_access, m_mng);
        // Hands over the full lists again, ring 0 included, now that ring 1 exists. Ring 1 has no
        // receive side.
        m_port.SetControlPortAccessRings({m_tx0.get(), m_tx1.get()}, {m_rx0.get()});
    }
    // m_tx1 is destroyed before the base destructor runs, so the port has to let go of it here.
    // The base class unsets the rings once more, which is too late for this member.
    ~Tunnelled() override { m_port.UnsetControlPortAccessRings(); }

    std::vector<std::vector<std::uint8_t>> SentOnRing1Since(std::uint64_t mark) const
    {
        return FramesSentSince(*m_bench, mark, 1);
    }

    std::unique_ptr<TXRingManager> m_tx1;
};

TEST_F(Tunnelled, AFrameIsSplitIntoPiecesWithTheirFillValues)
{
    // The ring has to be enabled first; otherwise its engine takes nothing and the send fails, as
    // the next test shows.
    m_port.EnableTxRing(1);
    const std::uint64_t mark = Mark();
    EXPECT_EQ(m_port.SendUSB4HostInterfaceTunneledFrame(1, 1000, INCREMENTAL_BYTE, 3, false, PDF_MAX, PDF_READ),
              NO_ERROR);
    const auto sent = SentOnRing1Since(mark);
    std::vector<std::vector<std::uint8_t>> expected;
    // 1000 bytes in 3 pieces gives 333 each with 1 left over, which goes to the last piece and
    // makes it 334.
    for (auto [size, fill] : {std::pair{333u, 1u}, {333u, 84u}, {334u, 168u}})
        expected.push_back(ImageOf(DataPacket(INCREMENTAL_BYTE, size, fill)));
    EXPECT_EQ(sent, expected) << "three pieces, one descriptor each";
    EXPECT_EQ(ThrownText([&] { m_port.SendUSB4HostInterfaceTunneledFrame(1, 100, INCREMENTAL_BYTE, 0, false, PDF_MAX, PDF_READ); }),
              "Internal Error: Frame split pieces = 0.  Need at least 1 frame.");
}

TEST_F(Tunnelled, ARingThatSendsNothingFailsOrReports133)
{
    // Ring 1 is not enabled: its engine takes nothing.
    EXPECT_EQ(ThrownText([&] { m_port.SendUSB4HostInterfaceTunneledPacket(1, 64, INCREMENTAL_BYTE, false, PDF_MAX, PDF_READ); }),
              "Fail sending host interface packet.  0 packets sent, expected 1.  Error:  packet timeout expired.\n");
    m_port.m_allowTransmitFailure = true;
    EXPECT_EQ(m_port.SendUSB4HostInterfaceTunneledPacket(1, 64, INCREMENTAL_BYTE, false, PDF_MAX, PDF_READ),
              RESPONSE_TIMED_OUT);
}

} // namespace
