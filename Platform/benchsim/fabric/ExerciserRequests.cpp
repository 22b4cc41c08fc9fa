// The exerciser as the connection manager of the router below it. On UFP set-ups the exerciser
// stands at the upstream end of the link of the router the bench names for it, in the place of the
// downstream port there, and drives that router's upstream facing port:
//   Link CmEnumerate             gives the router its topology ID (its route) and a Notification
//                                Timeout, so that it takes requests for every space
//   Link CmRead Router|Adapter <n> Dword <d> [HecError Single|Multi] [ReservedBits]
//   Link CmWrite Router|Adapter <n> Dword <d> Value <v> [HecError Single|Multi] [ReservedBits]
//                                a read or write request, its transport layer header spoilt as
//                                the words after it say (a value may be written 0x...)
//   Link CmAcknowledge           a Notification Acknowledgement, which ends the router's resending
// Each request crosses the link into the trace with what was done to its header; the router takes
// it as its own (ControlPacketEngine::fromAbove) and its answers end at the exerciser.
#include <charconv>
#include <string>

#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/Router.h"

namespace fabric {
namespace {

constexpr std::uint8_t kCmNotificationTimeoutMs = 10;
constexpr std::int64_t kMostDword = 0x1FFF;

// The arguments: space (0 router, 1 adapter), adapter, dword, value, HEC error (0 none, 1 single-bit,
// 2 multi-bit), reserved bits (0 or 1).
enum CmArgument : std::size_t { kSpace, kAdapter, kDword, kValue, kHec, kReserved, kCmArguments };

bool ReadValue(std::string_view word, std::int64_t& value)
{
    const bool hex = word.starts_with("0x") || word.starts_with("0X");
    if (hex)
        word.remove_prefix(2);
    std::uint32_t read = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), read, hex ? 16 : 10);
    value = read;
    return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

std::string ReadCmRequest(const std::vector<std::string_view>& words, bool write, std::vector<std::int64_t>& arguments)
{
    const std::string usage = std::string("expects Router|Adapter <1-63> Dword <0-8191>") + (write ? " Value <v>" : "") +
                              " [HecError Single|Multi] [ReservedBits]";
    arguments.assign(kCmArguments, 0);
    std::size_t at = 0;
    if (!words.empty() && SameActionName(words[0], "Router")) {
        at = 1;
    } else {
        std::int64_t adapter = 0;
        if (words.size() < 2 || !SameActionName(words[0], "Adapter") || !ReadActionNumber(words[1], 1, kMaxAdapter, adapter))
            return usage;
        arguments[kSpace] = 1;
        arguments[kAdapter] = adapter;
        at = 2;
    }
    constexpr ActionField kDwordField[] = {{"Dword", 0, kMostDword}};
    std::vector<std::int64_t> dword;
    if (!ReadActionFields(words, at, kDwordField, dword))
        return usage;
    arguments[kDword] = dword.front();
    at += 2;
    if (write && (words.size() < at + 2 || !SameActionName(words[at], "Value") || !ReadValue(words[at + 1], arguments[kValue])))
        return usage;
    at += write ? 2 : 0;
    for (; at < words.size(); ++at) {
        if (SameActionName(words[at], "ReservedBits") && arguments[kReserved] == 0) {
            arguments[kReserved] = 1;
        } else if (SameActionName(words[at], "HecError") && arguments[kHec] == 0 && at + 1 < words.size() &&
                   (SameActionName(words[at + 1], "Single") || SameActionName(words[at + 1], "Multi"))) {
            arguments[kHec] = SameActionName(words[at + 1], "Single") ? 1 : 2;
            ++at;
        } else {
            return usage;
        }
    }
    return {};
}

std::string ReadCmRead(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    return ReadCmRequest(words, false, arguments);
}

std::string ReadCmWrite(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    return ReadCmRequest(words, true, arguments);
}

std::string ReadNothing(const std::vector<std::string_view>& words, std::vector<std::int64_t>&)
{
    return words.empty() ? std::string() : "takes no arguments";
}

ConfigHeader CmHeader(const std::vector<std::int64_t>& arguments)
{
    ConfigHeader header;
    header.space = arguments.at(kSpace) == 0 ? Space::Router : Space::Adapter;
    header.adapter = static_cast<std::uint8_t>(arguments.at(kAdapter));
    header.address = static_cast<std::uint16_t>(arguments.at(kDword));
    header.size = 1;
    return header;
}

SentHeader CmSentHeader(const std::vector<std::int64_t>& arguments)
{
    SentHeader sent;
    if (arguments.at(kHec) != 0)
        sent.hecError = arguments.at(kHec) == 1;
    sent.reservedBits = arguments.at(kReserved) != 0;
    return sent;
}

void SendCmRead(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    scene.fabric.fromAbove(scene.link, EncodeReadRequest(scene.link.child().route(), CmHeader(arguments)), Pdf::Read,
                           CmSentHeader(arguments), scene.now);
}

void WriteDown(const LinkActionScene& scene, const ConfigHeader& header, std::uint32_t value, const SentHeader& sent)
{
    const std::uint32_t data[] = {value};
    scene.fabric.fromAbove(scene.link, EncodeWriteRequest(scene.link.child().route(), header, data), Pdf::Write, sent,
                           scene.now);
}

void SendCmWrite(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    WriteDown(scene, CmHeader(arguments), static_cast<std::uint32_t>(arguments.at(kValue)), CmSentHeader(arguments));
}

void SendCmEnumerate(const LinkActionScene& scene, const std::vector<std::int64_t>&)
{
    using namespace regs;
    const std::uint64_t id = scene.link.child().route().value();
    const auto routerDword = [](std::uint16_t dword) {
        ConfigHeader header;
        header.space = Space::Router;
        header.address = dword;
        header.size = 1;
        return header;
    };
    WriteDown(scene, routerDword(ROUTER_CS_4), kCmNotificationTimeoutMs, {});
    WriteDown(scene, routerDword(ROUTER_CS_2), static_cast<std::uint32_t>(id), {});
    WriteDown(scene, routerDword(ROUTER_CS_3), static_cast<std::uint32_t>(id >> 32) | ROUTER_CS_3_VALID, {});
}

void SendCmAcknowledge(const LinkActionScene& scene, const std::vector<std::int64_t>&)
{
    scene.fabric.fromAbove(scene.link, EncodeNotificationAck(scene.link.child().route()), Pdf::NotificationAck, {},
                           scene.now);
}

const LinkActionKind kCmEnumerate{"CmEnumerate", "", &ReadNothing, &SendCmEnumerate};
const LinkActionKind kCmRead{"CmRead", "Router|Adapter <n> Dword <d> [HecError Single|Multi] [ReservedBits]",
                             &ReadCmRead, &SendCmRead};
const LinkActionKind kCmWrite{"CmWrite", "Router|Adapter <n> Dword <d> Value <v> [HecError Single|Multi] [ReservedBits]",
                              &ReadCmWrite, &SendCmWrite};
const LinkActionKind kCmAcknowledge{"CmAcknowledge", "", &ReadNothing, &SendCmAcknowledge};

} // namespace
} // namespace fabric
