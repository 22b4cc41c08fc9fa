#include "benchsim/fabric/StatedLinkTraffic.h"

#include <chrono>
#include <string>

#include "benchsim/EventLog.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

std::optional<RecordRun> DecodeStatedTraffic(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::StatedTraffic ||
        event.bytes.size() != 1 + kRunTailBytes || event.bytes[0] != kStatedTrafficKind)
        return std::nullopt;
    return ReadRun(event.bytes);
}

void StatedLinkTraffic::setRecording(bool on, std::uint32_t perMs, Clock::time_point now)
{
    m_Recording = on && perMs > 0;
    m_Interval = perMs > 0 ? Clock::duration(std::chrono::milliseconds(1)) / perMs : Clock::duration{};
    m_RecordedTo = now;
}

void StatedLinkTraffic::follow(Fabric& fabric, const std::vector<std::unique_ptr<Link>>& links, Clock::time_point now)
{
    if (!m_Recording || m_Interval <= Clock::duration::zero() || now - m_RecordedTo < m_Interval)
        return;
    const auto whole = static_cast<std::uint64_t>((now - m_RecordedTo) / m_Interval);
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, MostInRun(m_Interval)));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(m_Interval).count();
    std::vector<std::uint8_t> bytes{kStatedTrafficKind};
    AppendRun(bytes, {count, m_Interval});
    const std::string text = std::string(kStatedTrafficPrefix) + ", " + std::to_string(count) + " packets every " +
                             std::to_string(ns) + " ns";
    // A link that is down carries nothing; a live one, the run from each of its ends.
    for (const std::unique_ptr<Link>& link : links)
        if (link->up(now))
            for (const PacketDirection sender : {PacketDirection::Downstream, PacketDirection::Upstream})
                fabric.linkRecord(*link, m_RecordedTo, sender, LinkRecordType::StatedTraffic, bytes, text);
    m_RecordedTo += m_Interval * static_cast<std::int64_t>(count);
}

} // namespace fabric
