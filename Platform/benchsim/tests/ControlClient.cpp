#include "ControlClient.h"

#include "benchsim/fabric/Fabric.h"

#include "groundwork/ByteOrder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"

using namespace fabric;

namespace {

RingSetup ControlRing()
{
    RingSetup setup;
    setup.count = 32;
    setup.bufferSize = 256;
    return setup;
}

} // namespace

Answer Decode(const RingClient::Received& entry)
{
    Answer answer;
    answer.bytes = entry.bytes;
    answer.pdf = entry.descriptor.eofPdf();
    const std::span<const std::uint8_t> bytes = entry.bytes;
    if (bytes.size() < 16)
        return answer;
    answer.crcGood = CrcMatches(bytes);
    answer.route = Route::FromBytes(bytes.first<8>());
    answer.cm = (bytes[0] & 0x80) != 0;
    const std::uint32_t word = byteorder::GetBe<std::uint32_t>(bytes.data() + 8);
    switch (static_cast<Pdf>(answer.pdf)) {
    case Pdf::Read:
        answer.kind = Answer::Kind::ReadResponse;
        answer.header = ConfigHeader::From(word);
        for (std::size_t at = 12; at + 4 < bytes.size(); at += 4)
            answer.data.push_back(byteorder::GetBe<std::uint32_t>(bytes.data() + at));
        break;
    case Pdf::Write:
        answer.kind = Answer::Kind::WriteResponse;
        answer.header = ConfigHeader::From(word);
        break;
    case Pdf::Notification:
        answer.kind = Answer::Kind::Notification;
        answer.notification.eventCode = static_cast<std::uint8_t>(fields::Get(word, NOTIFICATION_EVENT_CODE_MASK));
        answer.notification.eventInfo = static_cast<std::uint8_t>(fields::Get(word, NOTIFICATION_EVENT_INFO_MASK));
        answer.notification.plug = static_cast<std::uint8_t>(fields::Get(word, NOTIFICATION_PLUG_MASK));
        answer.notification.sq = (word & NOTIFICATION_SQ) != 0;
        break;
    case Pdf::HotPlugEvent:
        answer.kind = Answer::Kind::HotPlugEvent;
        answer.hotPlugAdapter = static_cast<std::uint8_t>(fields::Get(word, HOT_PLUG_ADAPTER_MASK));
        answer.unplug = (word & HOT_PLUG_UPG) != 0;
        break;
    default:
        break;
    }
    return answer;
}

ControlClient::ControlClient(HostInterface& hostInterface) : m_Ring(hostInterface, ControlRing())
{
    m_Ring.enable();
}

void ControlClient::send(const std::vector<std::uint8_t>& packet, Pdf pdf)
{
    m_Ring.transmit(packet, 0, static_cast<std::uint8_t>(pdf));
}

std::vector<Answer> ControlClient::take()
{
    std::vector<Answer> answers = std::move(m_Waiting);
    m_Waiting.clear();
    for (const RingClient::Received& entry : m_Ring.receive())
        answers.push_back(Decode(entry));
    return answers;
}

std::vector<Answer> ControlClient::read(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address,
                                        std::uint8_t size, std::uint8_t sequence)
{
    send(EncodeReadRequest(route, ConfigHeader{address, size, adapter, space, sequence}), Pdf::Read);
    return take();
}

std::vector<Answer> ControlClient::write(const Route& route, Space space, std::uint8_t adapter,
                                         std::uint16_t address, std::span<const std::uint32_t> data,
                                         std::uint8_t sequence)
{
    const ConfigHeader header{address, static_cast<std::uint8_t>(data.size()), adapter, space, sequence};
    send(EncodeWriteRequest(route, header, data), Pdf::Write);
    return take();
}

std::optional<Answer> ControlClient::answerOf(Answer::Kind kind, std::vector<Answer> answers)
{
    std::optional<Answer> found;
    for (Answer& answer : answers) {
        const bool error = answer.kind == Answer::Kind::Notification && answer.notification.eventCode < 32;
        if (!found && (answer.kind == kind || error))
            found = std::move(answer);
        else
            m_Waiting.push_back(std::move(answer));
    }
    return found;
}

std::optional<std::uint32_t> ControlClient::readDword(const Route& route, Space space, std::uint8_t adapter,
                                                      std::uint16_t address)
{
    const std::optional<Answer> answer = answerOf(Answer::Kind::ReadResponse, read(route, space, adapter, address));
    if (!answer || answer->kind != Answer::Kind::ReadResponse || answer->data.size() != 1)
        return std::nullopt;
    return answer->data[0];
}

bool ControlClient::writeDword(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address,
                               std::uint32_t value)
{
    const std::optional<Answer> answer =
        answerOf(Answer::Kind::WriteResponse, write(route, space, adapter, address, std::span(&value, 1)));
    return answer && answer->kind == Answer::Kind::WriteResponse;
}

void ControlClient::enumerate(const Route& route, std::uint8_t notificationTimeoutMs)
{
    using namespace regs;
    const std::uint64_t id = route.value();
    writeDword(route, Space::Router, 0, ROUTER_CS_4,
               fields::Make(ROUTER_CS_4_NOTIFICATION_TIMEOUT_MASK, notificationTimeoutMs));
    writeDword(route, Space::Router, 0, ROUTER_CS_2, static_cast<std::uint32_t>(id));
    writeDword(route, Space::Router, 0, ROUTER_CS_3, static_cast<std::uint32_t>(id >> 32) | ROUTER_CS_3_VALID);
}

void EnumerateBelow(ControlClient& client, const fabric::Fabric& fabric, const fabric::Route& route)
{
    client.enumerate(route);
    if (route.depth() == fabric::kRouteLevels)
        return;
    for (std::uint8_t adapter = 1; adapter <= fabric::kMaxAdapter; ++adapter)
        if (fabric.hasRouter(route.child(adapter)))
            EnumerateBelow(client, fabric, route.child(adapter));
}

void ControlClient::unlock(const Route& route, std::uint8_t adapter)
{
    if (const std::optional<std::uint32_t> value = readDword(route, Space::Adapter, adapter, regs::ADP_CS_4))
        writeDword(route, Space::Adapter, adapter, regs::ADP_CS_4, *value & ~regs::ADP_CS_4_LOCK);
}

void ControlClient::acknowledgeHotPlug(const Route& route, std::uint8_t adapter, bool unplug)
{
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(EventCode::HP_ACK);
    fields.eventInfo = adapter;
    fields.plug = unplug ? NOTIFICATION_PLUG_UNPLUG : NOTIFICATION_PLUG_PLUG;
    send(EncodeNotification(route, false, fields), Pdf::Notification);
}
