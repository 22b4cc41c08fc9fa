// The raw TMU values in nanoseconds: local times and offsets count 2^-16 ns,
// offsets and frequency offsets are two's complement.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "groundwork/ZelException.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kTwoTo16 = 65536.0;
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 2.0 * kTwoTo63;
constexpr std::uint64_t kFractionMask = 0xFFFF;
constexpr unsigned kFractionBits = 16;
constexpr double kLargestFrequencyOffset = 2147483647.0;

// A raw register value as the unsigned integer it stands for. A value just below 2^64 (such as
// -1) becomes 2^64 as a double, which no 64-bit integer holds: it is taken as 2^64 - 1.
std::uint64_t RawToUnsigned(double raw)
{
    if (!(raw > 0))
        return 0;
    if (raw >= kTwoTo64)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(raw);
}

struct SignedMagnitude
{
    double sign;
    std::uint64_t magnitude;
};

SignedMagnitude TwosComplement64(double raw)
{
    if (raw == kTwoTo63)
        throw ZelRunTimeException("Time offset value is too big to be represented", TEST_STATUS_ABORT);
    const std::uint64_t value = RawToUnsigned(raw);
    if ((value >> 63) == 0)
        return {1.0, value};
    const std::uint64_t complement = 0 - value;
    TmuLog().Info("2's complement calculation for 64-bit number original = 0x%x 2's complement = 0x%x\n", value,
                  complement);
    return {-1.0, complement};
}

} // namespace

std::uint64_t TimeSync::convertLocalTimeToNano(double raw)
{
    return RawToUnsigned(raw / kTwoTo16);
}

double TimeSync::convertTimeOffsetToValue(double raw)
{
    const SignedMagnitude offset = TwosComplement64(raw);
    // Whole nanoseconds kept in 64 bits: 2^31 ns and more no longer overflow.
    return offset.sign * static_cast<double>(offset.magnitude >> kFractionBits);
}

double TimeSync::convertTimeOffsetToValueKeepFractional(double raw)
{
    const SignedMagnitude offset = TwosComplement64(raw);
    return offset.sign * static_cast<double>(offset.magnitude >> kFractionBits) +
           offset.sign * static_cast<double>(offset.magnitude & kFractionMask) / kTwoTo16;
}

double TimeSync::convertFreqTimeOffsetToValue(double raw)
{
    if (raw == kLargestFrequencyOffset)
        throw ZelRunTimeException("Time offset value is too big to be represented", TEST_STATUS_ABORT);
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(RawToUnsigned(raw)));
    if (value < 0) {
        // Negated in 64 bits: -(-2^31) does not fit 32.
        const std::int64_t negated = -static_cast<std::int64_t>(value);
        TmuLog().Info("2's complement calculation for 32-bit number original = 0x%x 2's complement = 0x%x\n", value,
                      negated);
    }
    return value;
}
