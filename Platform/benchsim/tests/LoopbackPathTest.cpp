// Data frames on the host interface's data rings travel the hops their path
// entries name, turn round at the far router and come back on the receive
// ring the last hop names; what a path cannot carry is dropped and logged,
// and the corrupting fault beside a conforming path.
#include "LinkBench.h"
#include "RingClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/PathRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using fields::Make;

const Route kLoopbackPathDevice2{1, 3};
constexpr std::uint8_t kHostInterface = 5; // P4
constexpr std::uint32_t kRing = 1;         // H8 and H9
constexpr std::uint32_t kHop = 8;          // H7

// One path entry: at a router's input adapter and HopID, out by an adapter with a HopID.
struct Hop {
    Route route;
    std::uint8_t in;
    std::uint32_t inHopId;
    std::uint8_t out;
    std::uint32_t outHopId;
    bool valid = true;
};

struct LoopbackCase {
    const char* name;
    bool hub; // Device 2 behind Device 1 turns the path round
    std::vector<Hop> hops;
    const char* fault;
    bool unplugged;
    bool received;
    bool corrupted;
    const char* refusal; // what the log says of a dropped frame
};

class LoopbackPath : public LinkBench
{
protected:
    void Program(const Hop& hop)
    {
        const std::uint32_t entry[] = {
            (hop.valid ? PATH_CS_0_VALID : 0) | Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, hop.out) |
                Make(PATH_CS_0_OUTPUT_HOPID_MASK, hop.outHopId),
            Make(PATH_CS_1_WEIGHT_MASK, 1) | Make(PATH_CS_1_PRIORITY_MASK, 4)};
        const std::vector<Answer> answers =
            m_Client->write(hop.route, Space::Path, hop.in, static_cast<std::uint16_t>(kPathEntryDwords * hop.inHopId),
                            entry);
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(answers[0].kind, Answer::Kind::WriteResponse);
    }
};

//   [Host]  host interface adapter 5, ring 1
//     1 |
//   [Device 1]  (R1 in the hub set-up, else the far end)
//     3 |
//   [Device 2]  (the far end in the hub set-up)
TEST_F(LoopbackPath, AFrameTravelsItsHopsToTheFarEndAndBack)
{
    const std::vector<Hop> hostSetup = {
        {kHost, kHostInterface, kRing, 1, kHop},
        {kDevice1, 1, kHop, 1, kHop},
        {kHost, 1, kHop, kHostInterface, kRing},
    };
    const std::vector<Hop> hubSetup = {
        {kHost, kHostInterface, kRing, 1, kHop}, {kDevice1, 1, kHop, 3, kHop}, {kLoopbackPathDevice2, 1, kHop, 1, kHop},
        {kDevice1, 3, kHop, 1, kHop},            {kHost, 1, kHop, kHostInterface, kRing},
    };
    std::vector<Hop> entryInvalid = hostSetup;
    entryInvalid.back().valid = false;
    std::vector<Hop> loop = hostSetup;
    loop.back().out = 1;
    loop.back().outHopId = kHop;
    const LoopbackCase cases[] = {
        {"host set-up, three hops", false, hostSetup, nullptr, false, true, false, nullptr},
        {"hub set-up, five hops", true, hubSetup, nullptr, false, true, false, nullptr},
        {"corrupting loopback", false, hostSetup, "router.loopback.corrupts_byte", false, true, true, nullptr},
        {"entering hop not valid", false, entryInvalid, nullptr, false, false, false, "no valid path entry"},
        {"no path at all", false, {}, nullptr, false, false, false, "no valid path entry"},
        {"a path round in circles", false, loop, nullptr, false, false, false, "a loop"},
        {"the far end unplugged", false, hostSetup, nullptr, true, false, false, "not trained"},
    };
    for (const LoopbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        BenchBuilder builder;
        builder.host().device(0, 1);
        if (c.hub)
            builder.device(1, 3);
        Build(builder, c.fault);
        for (const Hop& hop : c.hops)
            Program(hop);
        if (c.unplugged)
            m_Fabric->unplug(kDevice1);
        RingSetup setup;
        setup.ring = kRing;
        setup.bufferSize = 4096;
        RingClient ring(m_Fabric->hostInterface(), setup);
        ring.enable();

        std::vector<std::uint8_t> frame(300);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>(i);
        ring.transmit(frame, 1, 14);
        const std::vector<RingClient::Received> received = ring.receive();
        ASSERT_EQ(received.size(), c.received ? 1u : 0u);
        if (c.received) {
            std::vector<std::uint8_t> expected = frame;
            if (c.corrupted)
                expected[frame.size() / 2] ^= 0xFF;
            EXPECT_EQ(received[0].bytes, expected);
            // Raw mode: the packet carries the descriptor's EOF PDF alone.
            EXPECT_EQ(received[0].descriptor.sofPdf(), 0);
            EXPECT_EQ(received[0].descriptor.eofPdf(), 14);
        } else {
            EXPECT_EQ(Refusals(c.refusal), 1u);
        }
    }
}

} // namespace
