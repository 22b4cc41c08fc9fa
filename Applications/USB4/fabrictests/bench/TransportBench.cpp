// transport_bench: the chapter 5 analyzer tests on the conforming chapter bench. First TD 5.007's
// burst in this process: each tunnelled packet (send, receive check, ring clear) on a loopback path
// with dedicated flow control through the host's port, against one bare HAL read (target <= 4 a
// packet). Then the suite's analyzer group through benchcmd, each run held to the verdicts the
// suite's row for that bench in the expectations list gives its tests (the bench asks for the
// stepped clock, which wins over every time scale: its waits take no wall time): its wall time
// beyond the waits the tests prescribe (target <= 2 s), and "ratio:" = its wall time / its floor
// (the scaled waits plus every bench access timed as one bare HAL read).
#include "InProcessFloor.h"
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/transport/PathTearDown.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kTransportBin = fs::read_symlink("/proc/self/exe").parent_path();
constexpr const char* kTransportBench = "benches/transport-layer.json";
constexpr const char* kTransportSuite = "suites/TransportLayer.daduvuvi";
constexpr std::uint8_t kTransportHostPort = 1;
constexpr const char* kExerciserGroup = "<x:Group name=\"Transport layer errors injected by the exerciser\">";
constexpr unsigned kBurstPackets = 140;
constexpr int kBursts = 5;
constexpr int kSuiteRuns = 3;
constexpr double kPacketTarget = 4.0;
constexpr double kGroupTarget = 2.0;

// One burst of TD 5.007 around the loopback path: seconds a packet.
double BurstSecondsPerPacket()
{
    const auto start = std::chrono::steady_clock::now();
    const unsigned back = path_teardown::SendMainPathPackets(kBurstPackets, true);
    const double seconds = inprocessfloor::Seconds(std::chrono::steady_clock::now() - start);
    if (back != kBurstPackets)
        throw std::runtime_error("the burst brought " + std::to_string(back) + " packets back, not 140");
    return seconds / kBurstPackets;
}

} // namespace

int main()
{
    return inprocessfloor::RunChapterBenchmark("transport_bench", [] {
        std::vector<double> perPacket;
        const inprocessfloor::Floor floor =
            inprocessfloor::MeasureInProcess(kTransportBin, kTransportBench, nullptr, [&](CVendorInfoFile*) {
                CSafeString rut, partner;
                enumerateSetup(AN_HOST_DFP1, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                               USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
                const std::uint8_t hostInterface = getHIAdapter("0 0 0 0 0 0 0");
                setupHostInterfaceLoopBackPath(rut, partner, kTransportHostPort, hostInterface, AN_HOST_DFP1,
                                               FLOW_CONTROL_DEDICATED, path_teardown::kMainHopId,
                                               path_teardown::kMainRing, path_teardown::kMainRing,
                                               COMPUTE_TEST_CREDITS, false, false, 0, CONFIGURE_RINGS);
                for (int i = 0; i < kBursts; ++i)
                    perPacket.push_back(BurstSecondsPerPacket());
            });
        const double packet = Median(perPacket);
        std::printf("bench: %s, TD 5.007's burst of %u packets in process (median of %d)\n", kTransportBench,
                    kBurstPackets, kBursts);
        std::printf("a tunnelled packet: %.1f us = %.2f bare HAL reads of %.1f us (target <= %.0f)\n", packet * 1e6,
                    packet / floor.bareReadSeconds, floor.bareReadSeconds * 1e6, kPacketTarget);

        SuiteTiming timing{kTransportBench, "vifs/usb4-sample.xml",
                           SuiteWithoutGroups(kTransportBin, kTransportSuite, {kExerciserGroup})};
        timing.check =
            MatrixRowCheck(kTransportBin, "benches/expectations/transport-layer.json", kTransportSuite, timing);
        const SuiteFigures figures = MeasureSuite(kTransportBin, timing, kSuiteRuns);
        PrintSuiteFigures(kTransportBench, "the transport suite's analyzer group", kSuiteRuns, figures, kGroupTarget);
    });
}
