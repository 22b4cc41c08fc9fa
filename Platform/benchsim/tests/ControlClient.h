#pragma once
// A connection manager's side of ring 0 for the fabric's tests: it sends
// control packets on transmit ring 0 and takes what the routers send on
// receive ring 0, decoded into answers.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "RingClient.h"
#include "benchsim/fabric/ControlPacketCodec.h"

struct Answer {
    enum class Kind { ReadResponse, WriteResponse, Notification, HotPlugEvent, Other };
    Kind kind = Kind::Other;
    fabric::Route route;
    bool cm = false;
    bool crcGood = false;
    fabric::ConfigHeader header;
    std::vector<std::uint32_t> data;
    fabric::NotificationFields notification;
    std::uint8_t hotPlugAdapter = 0;
    bool unplug = false;
    std::uint8_t pdf = 0;
    std::vector<std::uint8_t> bytes;

    bool is(fabric::EventCode code) const
    {
        return kind == Kind::Notification && notification.eventCode == static_cast<std::uint8_t>(code);
    }
};

class ControlClient
{
public:
    explicit ControlClient(HostInterface& hostInterface);

    void send(const std::vector<std::uint8_t>& packet, fabric::Pdf pdf);
    // Everything received since the last look (what the one-dword calls
    // passed over included).
    std::vector<Answer> take();
    // Sends a request and takes what came back.
    std::vector<Answer> read(const fabric::Route& route, fabric::Space space, std::uint8_t adapter,
                             std::uint16_t address, std::uint8_t size = 1, std::uint8_t sequence = 0);
    std::vector<Answer> write(const fabric::Route& route, fabric::Space space, std::uint8_t adapter,
                              std::uint16_t address, std::span<const std::uint32_t> data, std::uint8_t sequence = 0);
    // One dword, when the router answers with data; nothing otherwise. Other
    // packets that arrive with the answer wait for take().
    std::optional<std::uint32_t> readDword(const fabric::Route& route, fabric::Space space, std::uint8_t adapter,
                                           std::uint16_t address);
    bool writeDword(const fabric::Route& route, fabric::Space space, std::uint8_t adapter, std::uint16_t address,
                    std::uint32_t value);
    // Sets a router's topology ID valid and its Notification Timeout, as enumeration does.
    void enumerate(const fabric::Route& route, std::uint8_t notificationTimeoutMs = 10);
    void acknowledgeHotPlug(const fabric::Route& route, std::uint8_t adapter, bool unplug);
    // Clears Lock of a lane adapter whose link went down, as enumeration does.
    void unlock(const fabric::Route& route, std::uint8_t adapter);

    RingClient& ring() noexcept { return m_Ring; }

private:
    // The first answer of that kind; the rest wait.
    std::optional<Answer> answerOf(Answer::Kind kind, std::vector<Answer> answers);

    RingClient m_Ring;
    std::vector<Answer> m_Waiting;
};

Answer Decode(const RingClient::Received& entry);

namespace fabric {
class Fabric;
}
// Enumerates the router at `route` and every router below it, parents first,
// as a connection manager does before it reaches further: a router whose
// topology ID is not valid takes every request as its own.
void EnumerateBelow(ControlClient& client, const fabric::Fabric& fabric, const fabric::Route& route = {});
