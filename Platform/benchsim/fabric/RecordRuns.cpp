#include "benchsim/fabric/RecordRuns.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "benchsim/EventLog.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/StatedLinkTraffic.h"
#include "benchsim/fabric/TimeSyncRecords.h"

namespace fabric {

namespace {

constexpr Clock::duration kLongestRun = std::chrono::hours(24);

} // namespace

std::uint32_t MostInRun(Clock::duration interval)
{
    if (interval <= Clock::duration::zero())
        return 1;
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::numeric_limits<std::uint32_t>::max(), kLongestRun / interval));
}

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (unsigned shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void AppendRun(std::vector<std::uint8_t>& bytes, const RecordRun& run)
{
    // One allocation for the tail: runs are recorded at almost every access to the bench.
    bytes.reserve(bytes.size() + kRunTailBytes);
    AppendLittleEndian(bytes, run.count);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(run.interval).count()));
}

std::optional<RecordRun> ReadRun(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kRunTailBytes)
        return std::nullopt;
    const std::span<const std::uint8_t> tail = bytes.last(kRunTailBytes);
    RecordRun run;
    run.count = ReadLittleEndian(tail);
    run.interval = std::chrono::nanoseconds(ReadLittleEndian(tail.subspan(4)));
    if (run.count == 0 || run.interval <= Clock::duration::zero() || run.count > MostInRun(run.interval))
        return std::nullopt;
    return run;
}

std::uint64_t RecordedPackets(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet)
        return 0;
    if (const std::optional<CreditRun> credits = DecodeCreditRun(event))
        return credits->count;
    if (const std::optional<TimeSyncRun> timeSync = DecodeTimeSyncRun(event))
        return timeSync->count;
    if (const std::optional<RecordRun> stated = DecodeStatedTraffic(event))
        return stated->count;
    return 1;
}

} // namespace fabric
