#include "analyzer/internal/RequestFrames.h"

#include <cstdint>

namespace
{
constexpr std::string_view kTag = "TLApi";
constexpr std::size_t kHeader = kTag.size() + 2;

std::string LengthBytes(std::uint32_t length)
{
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
            static_cast<char>(length)};
}
} // namespace

std::optional<std::string> RequestFrames::next()
{
    if (m_garbled)
        return std::nullopt;
    const std::size_t compared = std::min(m_pending.size(), kTag.size());
    if (std::string_view(m_pending).substr(0, compared) != kTag.substr(0, compared)) {
        m_garbled = true;
        return std::nullopt;
    }
    if (m_pending.size() < kHeader)
        return std::nullopt;
    const std::size_t length = (std::size_t(static_cast<unsigned char>(m_pending[5])) << 8) |
                               static_cast<unsigned char>(m_pending[6]);
    if (m_pending.size() < kHeader + length)
        return std::nullopt;
    std::string text = m_pending.substr(kHeader, length);
    m_pending.erase(0, kHeader + length);
    return text;
}

std::string ResponseFrame(std::string_view text)
{
    return LengthBytes(static_cast<std::uint32_t>(text.size())).append(text);
}

std::string HalfResponseFrame(std::string_view text)
{
    return LengthBytes(static_cast<std::uint32_t>(text.size())).append(text.substr(0, text.size() / 2));
}
