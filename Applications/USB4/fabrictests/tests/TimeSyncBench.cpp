/*
 * Puts a time-synchronisation engine on a simulated USB4 topology and turns what it sent back into
 * register writes that a test can compare. A test calls Open with one of the bench builders below,
 * takes a Mark before the step it examines and hands that mark to WritesSince. Both read the log
 * of whichever bench is current, so a mark belongs to the bench it was taken on. Peek and Poke go
 * to the fabric's registers directly and name a router by the text form of its route.
 */
#include "TimeSyncBench.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "groundwork/TimeScale.h"

#include <sstream>

TimeSyncBenchTest::TimeSyncBenchTest()
{
    m_clock.setStep(kSteppedClockStep);
    // As on a bench file's stepped clock: the analyzer server answers in real time, however
    // loaded the machine, so a socket's time-out keeps its real length.
    m_clock.setRealWaits(true);
    m_clock.m_Ticking = true;
}

std::uint64_t TimeSyncBenchTest::Mark() { return Bench::Current()->events().mark(); }

std::vector<TimeSyncBenchTest::ConfigWrite> TimeSyncBenchTest::WritesSince(std::uint64_t mark)
{
    std::vector<ConfigWrite> writes;
    const std::vector<BenchEvent> packets = Bench::Current()->events().select(
        [](const BenchEvent& e) {
            return e.kind == BenchEventKind::Packet && e.direction == PacketDirection::Downstream && e.address == 0 &&
                   e.text.rfind("write request", 0) == 0;
        },
        mark);
    for (const BenchEvent& packet : packets) {
        const fabric::HostFrame frame =
            fabric::DecodeHostFrame(packet.bytes, static_cast<std::uint8_t>(fabric::Pdf::Write));
        // A frame that does not decode or carries no data is left out, which also keeps front()
        // below off an empty vector. Of a write with several data words, just the first is
        // reported.
        if (!frame.problem.empty() || frame.data.empty())
            continue;
        writes.push_back({frame.route.text(), frame.header.space == fabric::Space::Router, frame.header.adapter,
                          frame.header.address, frame.data.front(), packet.when});
    }
    return writes;
}

namespace {

fabric::Route RouteOfText(const char* route)
{
    // The text names level 7 first.
    std::istringstream text(route);
    // Zeroed because a short text leaves the last levels unread; they then count as 0.
    unsigned levels[fabric::kRouteLevels] = {};
    for (int level = fabric::kRouteLevels - 1; level >= 0; --level)
        text >> levels[level];
    std::uint64_t value = 0;
    // Level 1 lands in the lowest byte: with seven levels "0 0 0 0 0 3 1" gives 0x301. The
    // widening comes before the shift, since the upper levels pass bit 31.
    for (unsigned level = 0; level < fabric::kRouteLevels; ++level)
        value |= std::uint64_t(levels[level]) << (8 * level);
    return fabric::Route::FromValue(value);
}

} // namespace

// A register the fabric cannot give reads as 0xDEADBEEF, so a test cannot tell that from a
// register holding this value.
std::uint32_t TimeSyncBenchTest::Peek(const char* route, bool routerSpace, unsigned adapter, unsigned address) const
{
    return TheFabric()
        .peek(RouteOfText(route), routerSpace ? fabric::Space::Router : fabric::Space::Adapter,
              static_cast<std::uint8_t>(adapter), static_cast<std::uint16_t>(address))
        .value_or(0xDEADBEEF);
}

// The assertion leaves Poke alone; the calling test runs on after a failed poke.
void TimeSyncBenchTest::Poke(const char* route, bool routerSpace, unsigned adapter, unsigned address,
                             std::uint32_t value) const
{
    ASSERT_TRUE(TheFabric().poke(RouteOfText(route), routerSpace ? fabric::Space::Router : fabric::Space::Adapter,
                                 static_cast<std::uint8_t>(adapter), static_cast<std::uint16_t>(address), value));
}

TimeSync& TimeSyncBenchTest::Open(BenchBuilder builder, SETUP_TYPE type, TimeSync::TMUMode mode,
                                  TimeSync::AdjustTMUMode adjust, TimeSync::NonUniform nonUniform,
                                  RouterUSB4Version* required)
{
    // The old engine goes before Install replaces the bench it was made on, and the new one is
    // made after. A reference from an earlier Open dangles from here.
    m_engine.reset();
    Install(builder);
    m_engine = std::make_unique<TimeSync>(type, mode, USAGE_DIRECT_CONNECT, adjust, nonUniform, required);
    return *m_engine;
}

BenchBuilder SingleEndpointBench(unsigned hostVersion, unsigned deviceVersion)
{
    BenchBuilder builder;
    builder.host().version(hostVersion).device(0, 1).version(deviceVersion);
    return builder;
}

BenchBuilder MultipleEndpointBench()
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(2).device(0, 3).version(2);
    return builder;
}

BenchBuilder HubSecondHopBench(unsigned hubVersion, unsigned deviceVersion)
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(hubVersion).device(1, 3).version(deviceVersion);
    return builder;
}

BenchBuilder HubThirdHopBench()
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(2).device(1, 3).version(2).device(2, 3).version(2);
    return builder;
}

// The same topology as SingleEndpointBench(2, 2).
BenchBuilder DeviceSecondHopBench()
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(2);
    return builder;
}

BenchBuilder DeviceThirdHopBench()
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(2).device(1, 3).version(2);
    return builder;
}
