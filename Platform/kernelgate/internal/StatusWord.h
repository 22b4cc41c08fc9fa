#pragma once
// The driver's 32-bit transfer status word: a condition byte on top, the
// number of bytes moved in the low 24 bits.
#include "benchsim/xhci/XhciSeam.h"

#include <array>
#include <cstdint>

namespace kernelgate {

inline constexpr std::uint32_t kStatusBytesMask = 0x00FFFFFFu;
inline constexpr unsigned kStatusConditionShift = 24;

// Condition bytes of the status word.
namespace condition {
inline constexpr std::uint8_t Success = 0x00;
inline constexpr std::uint8_t ShortPacket = 0x02;
inline constexpr std::uint8_t MissedMicroFrame = 0x04;
inline constexpr std::uint8_t TransactionError = 0x08;
inline constexpr std::uint8_t Babble = 0x10;
inline constexpr std::uint8_t DataBuffer = 0x20;
inline constexpr std::uint8_t Stall = 0x40;
inline constexpr std::uint8_t Failed = 0xFB;
inline constexpr std::uint8_t InsufficientResources = 0xFE;
inline constexpr std::uint8_t TimedOut = 0xFF;
} // namespace condition

struct CompletionCondition {
    std::uint8_t code;
    std::uint8_t condition;
};

// Completion codes without a row here count as a failed transfer.
inline constexpr std::array<CompletionCondition, 9> kCompletionConditions = {{
    {bench_xhci::Success, condition::Success},
    {bench_xhci::ShortPacket, condition::ShortPacket},
    {bench_xhci::MissedServiceError, condition::MissedMicroFrame},
    {bench_xhci::UsbTransactionError, condition::TransactionError},
    {bench_xhci::BabbleDetected, condition::Babble},
    {bench_xhci::DataBufferError, condition::DataBuffer},
    {bench_xhci::StallError, condition::Stall},
    {bench_xhci::ResourceError, condition::InsufficientResources},
    {bench_xhci::TrbError, condition::Failed},
}};

constexpr std::uint32_t StatusWord(std::uint8_t conditionByte, std::uint32_t bytes)
{
    return (static_cast<std::uint32_t>(conditionByte) << kStatusConditionShift) | (bytes & kStatusBytesMask);
}

constexpr std::uint32_t CompletionStatusWord(std::uint8_t code, std::uint32_t bytes)
{
    for (const auto& row : kCompletionConditions)
        if (row.code == code)
            return StatusWord(row.condition, bytes);
    return StatusWord(condition::Failed, bytes);
}

} // namespace kernelgate
