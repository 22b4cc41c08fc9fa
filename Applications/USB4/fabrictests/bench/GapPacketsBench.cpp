// gap_packets_bench: TD 5.102's drain of the 66 packets the exerciser sends at the minimum header
// gap, in this process on the chapter 5 bench: the exerciser's Send actions fill receive ring 1
// (with E2E flow control, the path holding what does not fit) over the host's single-hop path,
// and the test's own drain takes and judges them. Prints the drain's time per packet against one
// bare HAL read and "ratio:" = the drain / 66 bare reads (target <= 3).
#include "InProcessFloor.h"

#include "benchsim/Bench.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LinkActions.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/transport/GapPacketCheck.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kGapBin = fs::read_symlink("/proc/self/exe").parent_path();
constexpr int kDrains = 5;
constexpr std::uint16_t kGapBenchRing = 1;
constexpr std::uint16_t kGapBenchHopId = 8;
constexpr std::uint8_t kHostPort = 1;
constexpr double kTargetRatio = 3.0;
const fabric::Route kExerciser{1};

// The exerciser's 11 cases, as TD 5.102's program sends them.
void SendGapPackets(fabric::Fabric& fabric)
{
    const fabric::LinkActionKind* send = fabric::LinkActionKind::Find("Send");
    if (send == nullptr)
        throw std::runtime_error("the bench has no Send link action");
    std::vector<fabric::TimedLinkAction> actions;
    for (unsigned c = 1; c <= kGapCases; ++c) {
        std::vector<std::string> words{"HopID", std::to_string(kGapBenchHopId), "Lengths"};
        for (unsigned p = 1; p <= kGapPacketsPerCase; ++p)
            words.push_back(std::to_string(GapPacketLength(c, p)));
        fabric::LinkActionCall call;
        call.kind = send;
        call.line = c;
        const std::vector<std::string_view> views(words.begin(), words.end());
        if (const std::string error = send->read(views, call.arguments); !error.empty())
            throw std::runtime_error("Send refused its words: " + error);
        actions.push_back({Clock::now(), std::move(call)});
    }
    fabric.scheduleLinkActions(1, kExerciser, std::move(actions));
    fabric.catchUp();
}

// TD 5.102's drain loop, timed: until all 66 came, or ten polls found nothing.
double DrainSeconds()
{
    GapPosition position;
    unsigned received = 0;
    unsigned idle = 0;
    const auto start = std::chrono::steady_clock::now();
    while (received < kGapPackets && idle < 10) {
        bool waiting = false;
        HALCheckIfTunneledPacketReceived(&waiting, kGapBenchRing, true);
        if (waiting) {
            received += DrainGapPackets(position, kGapBenchRing);
            idle = 0;
        } else {
            ++idle;
        }
    }
    const double seconds = inprocessfloor::Seconds(std::chrono::steady_clock::now() - start);
    if (received != kGapPackets)
        throw std::runtime_error("the drain took " + std::to_string(received) + " packets, not 66");
    return seconds;
}

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("gap_packets_bench", [] {
        std::vector<double> drains;
        const inprocessfloor::Floor floor =
            inprocessfloor::MeasureInProcess(kGapBin, "benches/transport-layer.json", nullptr, [&](CVendorInfoFile*) {
                fabric::Fabric& fabric = *Bench::Current()->find<fabric::Fabric>();
                const CSafeString host("0 0 0 0 0 0 0");
                ConnectionManager::enumerateRouter(host.get(), false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
                const std::uint8_t hostInterface = getHIAdapter(host.get());
                ConnectionManager::setupPathSingleHopFull(host, kHostPort, kGapBenchHopId, hostInterface,
                                                          kGapBenchRing, 1, 4, false, 0, true, false, false, false, 10,
                                                          true, true, false);
                HALSetRingControl(RingID{RingID::RECEIVE, kGapBenchRing}, true, true, 1, false,
                                  static_cast<EUSB4ControlProtocol>(13), static_cast<EUSB4ControlProtocol>(1));
                for (int i = 0; i < kDrains; ++i) {
                    SendGapPackets(fabric);
                    drains.push_back(DrainSeconds());
                }
            });
        const double drain = Median(drains);
        const double perPacket = drain / kGapPackets;
        const double ratio = perPacket / floor.bareReadSeconds;
        std::printf("bench: benches/transport-layer.json, TD 5.102's drain of %u packets (median of %d)\n",
                    kGapPackets, kDrains);
        std::printf("drain: %.3f ms, %.1f us a packet; one bare HAL read %.1f us (target <= %.0f a packet)\n",
                    drain * 1e3, perPacket * 1e6, floor.bareReadSeconds * 1e6, kTargetRatio);
        std::printf("ratio: %.2f\n", ratio);
    });
}
