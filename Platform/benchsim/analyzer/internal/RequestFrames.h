#pragma once
// The analyzer software's side of the framing: requests come as "TLApi", a 16-bit big-endian
// length and the JSON text; responses go out as a 32-bit big-endian length and the text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class RequestFrames
{
public:
    void append(const char* data, std::size_t count) { m_pending.append(data, count); }
    // The next whole request text, once all of it has arrived.
    std::optional<std::string> next();
    // The bytes do not start with the tag: the client speaks something else.
    bool garbled() const noexcept { return m_garbled; }

private:
    std::string m_pending;
    bool m_garbled = false;
};

std::string ResponseFrame(std::string_view text);
// A frame that announces the text's length but carries only its first half.
std::string HalfResponseFrame(std::string_view text);
