#pragma once
// The driver's 32-bit transfer status word: a condition byte on top, the
// number of bytes moved in the low 24 bits.
#include "internal/ControllerBackend.h"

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
    CompletionCode code;
    std::uint8_t condition;
};

// Completion codes without a row here count as a failed transfer.
inline constexpr std::array<CompletionCondition, 9> kCompletionConditions = {{
    {CompletionCode::Success, condition::Success},
    {CompletionCode::ShortPacket, condition::ShortPacket},
    {CompletionCode::MissedServiceError, condition::MissedMicroFrame},
    {CompletionCode::UsbTransactionError, condition::TransactionError},
    {CompletionCode::BabbleDetected, condition::Babble},
    {CompletionCode::DataBufferError, condition::DataBuffer},
    {CompletionCode::StallError, condition::Stall},
    {CompletionCode::ResourceError, condition::InsufficientResources},
    {CompletionCode::TrbError, condition::Failed},
}};

constexpr std::uint32_t StatusWord(std::uint8_t conditionByte, std::uint32_t bytes)
{
    return (static_cast<std::uint32_t>(conditionByte) << kStatusConditionShift) | (bytes & kStatusBytesMask);
}

constexpr std::uint32_t StatusWord(CompletionCode code, std::uint32_t bytes)
{
    for (const auto& row : kCompletionConditions)
        if (row.code == code)
            return StatusWord(row.condition, bytes);
    return StatusWord(condition::Failed, bytes);
}

} // namespace kernelgate
