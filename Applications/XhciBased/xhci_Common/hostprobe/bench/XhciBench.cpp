// Enumerates a bench tree of 2 hubs and 12 devices a hundred times and sets
// the time it takes against what it cannot avoid: its own control transfers
// (as many, sent to one device in the same run) and the fixed waits it
// prescribes (replayed on the same clock). Resets and link changes complete at
// once; the clock runs ZEL_TIME_SCALE times faster (1000 unless set).
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "benchsim/xhci/XhciController.h"
#include "groundwork/Clock.h"
#include "groundwork/TimeScale.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/services/XhciTestServices.h"
#include "hostprobe/tree/DeviceNode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kRounds = 100;
// Used when the setting yields a factor of 0.
constexpr std::uint32_t kDefaultScale = 1000;
using Wall = std::chrono::steady_clock;

// The process clock with every sleep it is asked for written down.
class RecordingClock : public ClockSource {
public:
    // Keeps a reference, so the wrapped clock must outlive this one.
    explicit RecordingClock(ClockSource& inner) : m_Inner(inner) {}
    time_point now() override { return m_Inner.now(); }
    void sleep_for(duration length) override
    {
        // Notes the length as requested, before the inner clock shortens it by the time scale, so
        // the sums are in bench time.
        m_Sleeps.push_back(length);
        m_Inner.sleep_for(length);
    }
    // Passed through without a record; only sleep_for adds to the list.
    duration real_wait(duration left) override { return m_Inner.real_wait(left); }
    // Hands over the list and leaves it empty, so each call returns just the sleeps since the last
    // one.
    std::vector<duration> take() { return std::exchange(m_Sleeps, {}); }

private:
    ClockSource& m_Inner;
    std::vector<duration> m_Sleeps;
};

// [xhci] connector 1: USB 3 hub  ports 1-3 SuperSpeed devices, 4-6 high-speed devices
//        connector 2: USB 2 hub  ports 1-2 high-speed, 3 full-speed, 4 low-speed device
//        connector 3: SuperSpeed device     connector 4: high-speed device
BenchBuilder Tree()
{
    XhciControllerConfig config;
    config.resetMs = 0;
    config.linkMs = 0;
    UsbDeviceSpec usb3Hub = UsbDeviceSpec::Hub(7, UsbSpeed::Gen1x1);
    // Hub ports count from 1. The hub has seven, and port 7 stays empty.
    for (std::uint8_t port = 1; port <= 6; ++port)
        usb3Hub.with(port, UsbDeviceSpec::Device(port <= 3 ? UsbSpeed::Gen1x1 : UsbSpeed::High));
    UsbDeviceSpec usb2Hub = UsbDeviceSpec::Hub(4, UsbSpeed::High);
    const UsbSpeed usb2Speeds[] = {UsbSpeed::High, UsbSpeed::High, UsbSpeed::Full, UsbSpeed::Low};
    for (std::uint8_t port = 1; port <= 4; ++port)
        usb2Hub.with(port, UsbDeviceSpec::Device(usb2Speeds[port - 1]));
    BenchBuilder builder;
    builder.xhci(config)
        .usbDevice(1, usb3Hub)
        .usbDevice(2, usb2Hub)
        .usbDevice(3, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))
        .usbDevice(4, UsbDeviceSpec::Device(UsbSpeed::High));
    // Six devices on the first hub, four on the second and two directly on connectors make the 12.
    return builder;
}

// Walks depth first, parent before children. A node without a device is left out, but its children
// are still visited. Top() is the index of the last entry, hence the inclusive bound.
void Collect(CDeviceNode* node, std::vector<CXhciDevice*>& out)
{
    if (node == nullptr)
        return;
    if (node->GetDevice() != nullptr)
        out.push_back(node->GetDevice());
    if (CDeviceNodeList* list = node->GetDeviceNodeList())
        for (std::int32_t i = 0; i <= list->Top(); ++i)
            Collect(list->At(i), out);
}

double Milliseconds(Wall::duration length) { return std::chrono::duration<double, std::milli>(length).count(); }

// Takes a copy, so sorting leaves the caller's order alone, and needs at least one value. An even
// count averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Counts the packet events logged since the mark, which this benchmark takes as its number of
// control transfers.
std::size_t ControlTransfers(EventLog& log, std::uint64_t from)
{
    return log.select([](const BenchEvent& event) { return event.kind == BenchEventKind::Packet; }, from).size();
}

} // namespace

// Returns 2 for a bad time scale and 1 when the bench cannot be enumerated as expected. The final
// ratio is only printed and does not affect the exit code.
int main()
{
    benchtest::SandboxHome();
    const TimeScaleSetting scale = ReadTimeScale();
    if (!scale.error.empty()) {
        std::fprintf(stderr, "xhci_bench: %s\n", scale.error.c_str());
        return 2;
    }
    // Set before the recorder wraps the current source, so that recorded sleeps are passed on to
    // the scaled clock.
    InstallTimeScale(scale.factor != 0 ? scale.factor : kDefaultScale);
    RecordingClock clock(Clock::Source());
    ClockOverride recording(clock);

    benchtest::CapturedAppState state("XhciBench");
    ScopedBench bench(Tree().buildUnique());
    EventLog& log = bench->events();
    auto services = std::make_unique<CXhciTestServices>();
    if (services->SelectStack(TS_STACK_XHCI, 1) != 0) {
        std::fprintf(stderr, "xhci_bench: the xHCI stack found no controller on the bench\n");
        return 1;
    }

    std::vector<double> enumerations, transfers, waits;
    std::size_t transfersPerEnumeration = 0, waitsPerEnumeration = 0, devices = 0;
    Clock::duration benchWaitTime{};
    for (int round = 0; round < kRounds; ++round) {
        // Drops sleeps made before the round, such as those of the stack selection.
        clock.take();
        const std::uint64_t mark = log.mark();
        // Wall time comes from steady_clock directly, so the time scale does not alter the
        // measurement.
        const Wall::time_point start = Wall::now();
        const RETURN_CODE status = services->SelectHostController(services->FindFirstHC(), EnumAnyPeripheral,
                                                                  PromptNever, 15000);
        enumerations.push_back(Milliseconds(Wall::now() - start));
        const std::vector<Clock::duration> sleeps = clock.take();
        if (status != 0) {
            std::fprintf(stderr, "xhci_bench: enumeration %d failed: 0x%08X\n", round + 1, status);
            return 1;
        }
        // Counted before the comparison transfers below add packets of their own to the log.
        transfersPerEnumeration = ControlTransfers(log, mark);
        waitsPerEnumeration = sleeps.size();
        // Restarted each round, so the report shows the last round's total, as it does for the
        // transfer and wait counts.
        benchWaitTime = Clock::duration{};
        for (Clock::duration sleep : sleeps)
            benchWaitTime += sleep;
        std::vector<CXhciDevice*> found;
        Collect(services->GetRoot(), found);
        devices = found.size();

        // The same number of control transfers, to the device on connector 4.
        CXhciDevice* one = nullptr;
        // Connector 4's USB 2 half is root port 4, and route 0 means attached there directly, with
        // no hub between.
        for (CXhciDevice* device : found)
            if (device->GetRootHubPort() == 4 && device->GetRouteString() == 0)
                one = device;
        if (one == nullptr) {
            std::fprintf(stderr, "xhci_bench: the device on connector 4 was not enumerated\n");
            return 1;
        }
        // A device descriptor, type 1, is 18 bytes long.
        std::uint8_t descriptor[18];
        const Wall::time_point sent = Wall::now();
        for (std::size_t i = 0; i < transfersPerEnumeration; ++i)
            CXhciDevice::GetDescriptor(one, 1, 0, 0, descriptor, sizeof descriptor);
        transfers.push_back(Milliseconds(Wall::now() - sent));

        // The prescribed waits, replayed on the same clock.
        const Wall::time_point waited = Wall::now();
        // The replay goes through the recorder too, but it reads from its own list, so the new
        // records do not lengthen the loop.
        for (Clock::duration sleep : sleeps)
            Clock::sleep_for(sleep);
        waits.push_back(Milliseconds(Wall::now() - waited));
        // Discards the replayed sleeps, then the messages and events, so that nothing piles up
        // over the rounds.
        clock.take();
        state.Clear();
        log.clear();
    }
    // The services are released while the bench they run on still exists.
    services.reset();

    const double enumeration = Median(enumerations);
    const double transfer = Median(transfers);
    const double wait = Median(waits);
    // The USB 3 hub's two halves are two devices of the tree.
    std::printf("xhci_bench: %d enumerations of a tree of 2 hubs and 12 devices (%zu devices in the tree), time scale %u\n",
                kRounds, devices, InstalledTimeScale());
    std::printf("enumeration: median %.3f ms (fastest %.3f ms, slowest %.3f ms)\n", enumeration,
                *std::min_element(enumerations.begin(), enumerations.end()),
                *std::max_element(enumerations.begin(), enumerations.end()));
    std::printf("control transfers per enumeration: %zu\n", transfersPerEnumeration);
    std::printf("%zu control transfers to one device: median %.3f ms\n", transfersPerEnumeration, transfer);
    std::printf("prescribed waits per enumeration: %zu, %.1f ms of bench time; replayed: median %.3f ms\n",
                waitsPerEnumeration, std::chrono::duration<double, std::milli>(benchWaitTime).count(), wait);
    // Medians of 30 ms for enumeration, 15 ms for transfers and 10 ms for waits would give 30 / 25
    // = 1.20.
    std::printf("ratio: %.2f (target <= 1.5)\n", enumeration / (transfer + wait));
    return 0;
}
