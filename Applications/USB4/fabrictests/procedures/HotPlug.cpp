#include "fabrictests/procedures/HotPlug.h"

#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <iterator>
#include <string>

namespace {

// A timed search makes at most this many attempts, one interval each.
constexpr int kAttempts = 10;
constexpr unsigned short kControlRing = 0;
constexpr auto kEventWait = std::chrono::milliseconds(2000);

// The hot-plug event a pair carries, or null.
ConfigPacketPlugEvent* PlugEventOf(ITrafficPair const* pair)
{
    if (pair == nullptr)
        return nullptr;
    IUSB4Packet* packet = pair->GetPacket();
    if (packet == nullptr || packet->Type() != USB4_HOT_PLUG_EVENT)
        return nullptr;
    return static_cast<ConfigPacketPlugEvent*>(packet);
}

std::string RouteTextOf(ConfigPacketPlugEvent const& event)
{
    return event.GetRouteString().ToHALFormatString().std_string();
}

// "<route text>, <adapter>": the key of the control port's plug record.
std::string EventText(ConfigPacketPlugEvent const& event)
{
    return RouteTextOf(event) + ", " + std::to_string(event.AdapterNumber());
}

void LogEvent(ConfigPacketPlugEvent const& event, bool log)
{
    if (!log)
        return;
    Log().Info("Hot Plug Event found:");
    Log().Info("HotPlug packet UPG=%d %s", event.Unplug() ? 1 : 0, EventText(event).c_str());
}

bool OnPort(ConfigPacketPlugEvent const& event, bool skipPort, std::uint8_t port)
{
    const unsigned adapter = event.AdapterNumber();
    return skipPort && (adapter == port || adapter == static_cast<unsigned>(port) + 1);
}

// Sets the allow flag for its scope when it was clear, and clears it again
// however the scope ends: the flag changes the control port for every test.
class AllowPlugEvents
{
public:
    AllowPlugEvents()
    {
        bool allow = false;
        HALGetAllowPlugEventProcess(&allow);
        m_raised = !allow;
        if (m_raised)
            HALSetAllowPlugEventProcess(true);
    }
    ~AllowPlugEvents()
    {
        if (!m_raised)
            return;
        try {
            HALSetAllowPlugEventProcess(false);
        } catch (...) {
            // The HAL has logged it; a destructor must not throw.
        }
    }
    AllowPlugEvents(AllowPlugEvents const&) = delete;
    AllowPlugEvents& operator=(AllowPlugEvents const&) = delete;

private:
    bool m_raised = false;
};

void AcknowledgeNow(ConfigPacketPlugEvent* event)
{
    HALSetProcessedHotPlugPacket(event);
    const AllowPlugEvents allow;
    HALProcessPlugPacket(false);
}

// One batch of ring 0, freed when the object goes.
struct Batch
{
    ReceivedTraffic traffic;
    ReceivedTrafficVectorCleaner cleaner{traffic};

    explicit Batch(bool wait) { HALGetRxRing(traffic, kControlRing, wait); }
    std::vector<ITrafficPair const*> const& pairs() const
    {
        static const std::vector<ITrafficPair const*> none;
        return traffic ? *traffic : none;
    }
};

void WaitInterval(std::uint32_t intervalMs) { Clock::sleep_for(std::chrono::milliseconds(intervalMs)); }

// The first hot-plug event of one batch, set pending; false when the batch had none.
bool FirstEventPending(std::uint32_t intervalMs, bool log,
                       auto&& accept /* (ConfigPacketPlugEvent&) -> bool */)
{
    WaitInterval(intervalMs);
    const Batch batch(false);
    for (ITrafficPair const* pair : batch.pairs()) {
        ConfigPacketPlugEvent* event = PlugEventOf(pair);
        if (event == nullptr)
            continue;
        HALSetProcessedHotPlugPacket(event);
        LogEvent(*event, log);
        return accept(*event);
    }
    return false;
}

} // namespace

bool hotPlugEventReceived(sv_wrapper route, bool expectPlug, bool skipPort, std::uint8_t port,
                          std::uint8_t* adapterOut, std::uint32_t intervalMs, bool log)
{
    return hotPlugEventReceived(route, expectPlug, skipPort, port, adapterOut, nullptr, intervalMs, log);
}

bool hotPlugEventReceived(sv_wrapper route, bool expectPlug, bool skipPort, std::uint8_t port,
                          std::uint8_t* adapterOut, std::uint8_t* otherOut, std::uint32_t intervalMs, bool log)
{
    const std::string wanted(route.data(), route.size());
    const auto matches = [&](ConfigPacketPlugEvent const& event) {
        return RouteTextOf(event) == wanted && !OnPort(event, skipPort, port) && event.Unplug() != expectPlug;
    };
    HALClearRxRing(kControlRing);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        WaitInterval(intervalMs);
        const Batch batch(false);
        const auto& pairs = batch.pairs();
        for (auto it = pairs.begin(); it != pairs.end(); ++it) {
            ConfigPacketPlugEvent* event = PlugEventOf(*it);
            if (event == nullptr)
                continue;
            LogEvent(*event, log);
            if (!matches(*event)) {
                AcknowledgeNow(event);
                continue;
            }
            HALSetProcessedHotPlugPacket(event);
            if (adapterOut != nullptr)
                *adapterOut = event->AdapterNumber();
            // What came with it in the same batch is only looked at, never acknowledged.
            for (auto later = std::next(it); otherOut != nullptr && later != pairs.end(); ++later) {
                ConfigPacketPlugEvent const* other = PlugEventOf(*later);
                if (other == nullptr || !matches(*other) || other->AdapterNumber() == event->AdapterNumber())
                    continue;
                LogEvent(*other, log);
                *otherOut = other->AdapterNumber();
                break;
            }
            return true;
        }
    }
    return false;
}

bool hotPlugEventReceived(sv_wrapper route, bool skipPort, std::uint8_t port, std::uint8_t* adapterOut,
                          std::uint32_t intervalMs, bool log)
{
    const std::string wanted(route.data(), route.size());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const bool found = FirstEventPending(intervalMs, log, [&](ConfigPacketPlugEvent& event) {
            if (RouteTextOf(event) == wanted && !OnPort(event, skipPort, port)) {
                if (adapterOut != nullptr)
                    *adapterOut = event.AdapterNumber();
                return true;
            }
            AcknowledgeNow(&event);
            return false;
        });
        if (found)
            return true;
    }
    return false;
}

bool hotPlugEventReceived(std::uint32_t intervalMs, bool log)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (FirstEventPending(intervalMs, log, [](ConfigPacketPlugEvent&) { return true; }))
            return true;
    return false;
}

void clearOutHotPlugs(std::uint32_t intervalMs, bool log)
{
    const AllowPlugEvents allow;
    for (int acknowledged = 0; acknowledged < kAttempts; ++acknowledged) {
        if (!hotPlugEventReceived(intervalMs, log))
            return;
        HALProcessPlugPacket(false);
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to acknowledge all Hot Plugs.");
}

namespace {

bool WaitForEvent(bool unplug, auto&& fromAdapter /* (unsigned) -> bool */)
{
    const Deadline deadline(kEventWait);
    do {
        const Batch batch(true);
        for (ITrafficPair const* pair : batch.pairs()) {
            ConfigPacketPlugEvent* event = PlugEventOf(pair);
            if (event == nullptr)
                continue;
            Log().Info("Hot Plug Event portNumber=%d isUnPlug=%d\n", static_cast<int>(event->AdapterNumber()),
                       event->Unplug() ? 1 : 0);
            if (event->Unplug() == unplug && fromAdapter(event->AdapterNumber())) {
                HALSetProcessedHotPlugPacket(event);
                return true;
            }
        }
    } while (!deadline.expired());
    Log().Info("waitForHotPlugEvent() time out expired");
    return false;
}

} // namespace

bool waitForHotPlugEvent(bool unplug)
{
    return WaitForEvent(unplug, [](unsigned) { return true; });
}

bool waitForHotPlugEvent(bool unplug, std::uint8_t adapter)
{
    return WaitForEvent(unplug, [adapter](unsigned number) { return number == adapter; });
}

bool isRouterPlugged(sv_wrapper route, std::uint8_t adapter)
{
    const HALHotPlugStatus status = HALGetHotPluggedStatus(route, adapter);
    return status.present && status.plugged;
}
