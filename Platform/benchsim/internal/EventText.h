#pragma once
// The event log describes every packet and record that passes, millions in a long run: each text
// is built in one string, numbers written in place, instead of a temporary string per piece.
#include <charconv>
#include <concepts>
#include <iterator>
#include <string>
#include <string_view>

class EventText
{
public:
    // Room for the text as a whole: the string is kept with the event as it was built, so room
    // well past the text is memory held as long as the event.
    explicit EventText(std::size_t room = 96) { m_Text.reserve(room); }
    EventText& operator<<(std::string_view part)
    {
        m_Text += part;
        return *this;
    }
    // A number in decimal, as std::to_string writes it.
    template <std::integral Number>
        requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
    EventText& operator<<(Number number)
    {
        char digits[24];
        m_Text.append(digits, std::to_chars(std::begin(digits), std::end(digits), number).ptr);
        return *this;
    }
    std::string take() { return std::move(m_Text); }

private:
    std::string m_Text;
};
