// The exerciser's link actions that make the router it plays send a control
// packet towards the host unasked (a Hot Plug Event, a notification), with a
// good CRC or a bad one, or send a request up into the port it faces (a
// downstream-bound packet going the wrong way): each router on the way checks
// it (ControlPacketEngine).
#include <charconv>
#include <string>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Router.h"

namespace fabric {
namespace {

constexpr std::string_view kBadCrc = "BadCrc";

// A trailing "BadCrc": one more argument, 1 when it is there.
std::string ReadCrcWord(const std::vector<std::string_view>& words, std::size_t at, std::vector<std::int64_t>& arguments)
{
    if (words.size() > at + 1 || (words.size() == at + 1 && words[at] != kBadCrc))
        return "ends with nothing or BadCrc";
    arguments.push_back(words.size() == at + 1 ? 1 : 0);
    return {};
}

std::string ReadHotPlug(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    unsigned adapter = 0;
    const bool number = words.size() >= 3 && words[0] == "Adapter" &&
                        std::from_chars(words[1].data(), words[1].data() + words[1].size(), adapter).ec == std::errc() &&
                        adapter >= 1 && adapter <= kMaxAdapter;
    if (!number || (words[2] != "Plug" && words[2] != "Unplug"))
        return "expects Adapter <1..63> Plug|Unplug [BadCrc]";
    arguments.push_back(adapter);
    arguments.push_back(words[2] == "Unplug" ? 1 : 0);
    return ReadCrcWord(words, 3, arguments);
}

std::string ReadNotification(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    for (unsigned code = 0; !words.empty() && code <= 0xFF; ++code)
        if (words[0] == EventCodeName(static_cast<EventCode>(code))) {
            arguments.push_back(code);
            return ReadCrcWord(words, 1, arguments);
        }
    return "expects an event code by name (ERR_LINK, ...) [BadCrc]";
}

// The packet leaves the exerciser's router upstream, its CRC spoilt when asked.
void SendUp(const LinkActionScene& scene, std::vector<std::uint8_t> bytes, Pdf pdf, bool badCrc)
{
    if (badCrc)
        bytes.back() ^= 0xFF;
    scene.fabric.fromDevice(scene.link.child(), std::move(bytes), pdf, scene.now);
}

void SendHotPlug(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const Router& sender = scene.link.child();
    SendUp(scene,
           EncodeHotPlugEvent(sender.route(), static_cast<std::uint8_t>(arguments.at(0)), arguments.at(1) != 0),
           Pdf::HotPlugEvent, arguments.at(2) != 0);
}

void SendNotification(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(arguments.at(0));
    fields.eventInfo = scene.exerciser.number();
    SendUp(scene, EncodeNotification(scene.link.child().route(), true, fields), Pdf::Notification,
           arguments.at(1) != 0);
}

std::string ReadRequestKind(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    if (words.size() != 1 || (words[0] != "Read" && words[0] != "Write"))
        return "expects Read or Write";
    arguments.push_back(words[0] == "Write" ? 1 : 0);
    return {};
}

// A one-dword Read Request for ROUTER_CS_0 of the router the exerciser's port faces, addressed as a
// connection manager would address it, or a Write Request of the value it holds (the dword is
// read-only).
void SendRequest(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    const bool write = arguments.at(0) != 0;
    const Router& facing = scene.link.parent();
    ConfigHeader header;
    header.space = Space::Router;
    header.size = 1;
    const std::uint32_t value = facing.routerRegister(0);
    SendUp(scene,
           write ? EncodeWriteRequest(facing.route(), header, std::span(&value, 1))
                 : EncodeReadRequest(facing.route(), header),
           write ? Pdf::Write : Pdf::Read, false);
}

const LinkActionKind kSendHotPlug{"SendHotPlug", "Adapter <n> Plug|Unplug [BadCrc]", &ReadHotPlug, &SendHotPlug};
const LinkActionKind kSendNotification{"SendNotification", "<event code> [BadCrc]", &ReadNotification,
                                       &SendNotification};
const LinkActionKind kSendRequest{"SendRequest", "Read|Write", &ReadRequestKind, &SendRequest};

} // namespace
} // namespace fabric
