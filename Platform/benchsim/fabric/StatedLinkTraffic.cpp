#include "benchsim/fabric/StatedLinkTraffic.h"

#include <chrono>
#include <string>
#include <utility>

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

void StatedLinkTraffic::setRecording(Fabric& fabric, bool on, std::uint32_t perMs, Clock::time_point now)
{
    record(fabric);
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
    // A link that is down carries nothing; a live one, the run from each of its ends.
    m_Live.clear();
    for (const std::unique_ptr<Link>& link : links)
        if (link->up(now))
            m_Live.push_back(link.get());
    if (m_Run && m_Run->live == m_Live && m_Run->count <= MostInRun(m_Interval) - count) {
        m_Run->count += count;
    } else {
        record(fabric);
        m_Run = Run{m_RecordedTo, count, m_Live};
    }
    m_RecordedTo += m_Interval * static_cast<std::int64_t>(count);
}

void StatedLinkTraffic::record(Fabric& fabric)
{
    if (!m_Run)
        return;
    const Run run = *std::exchange(m_Run, std::nullopt);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(m_Interval).count();
    std::vector<std::uint8_t> bytes{kStatedTrafficKind};
    AppendRun(bytes, {run.count, m_Interval});
    const std::string text = std::string(kStatedTrafficPrefix) + ", " + std::to_string(run.count) +
                             " packets every " + std::to_string(ns) + " ns";
    for (const Link* link : run.live)
        for (const PacketDirection sender : {PacketDirection::Downstream, PacketDirection::Upstream})
            fabric.linkRecord(*link, run.from, sender, LinkRecordType::StatedTraffic, bytes, text);
}

} // namespace fabric
