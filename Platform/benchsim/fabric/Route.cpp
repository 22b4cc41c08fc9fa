#include "benchsim/fabric/Route.h"

#include <charconv>
#include <iterator>
#include <stdexcept>

#include "groundwork/ByteOrder.h"

namespace fabric {

Route::Route(std::initializer_list<std::uint8_t> levels)
{
    if (levels.size() > kRouteLevels)
        throw std::invalid_argument("a route has at most seven levels");
    unsigned i = 0;
    for (std::uint8_t adapter : levels)
        m_Levels[i++] = adapter;
}

Route Route::FromValue(std::uint64_t value)
{
    Route route;
    for (unsigned i = 0; i < kRouteLevels; ++i)
        route.m_Levels[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return route;
}

Route Route::FromBytes(std::span<const std::uint8_t, 8> bytes)
{
    return FromValue(byteorder::GetBe<std::uint64_t>(bytes.data()));
}

unsigned Route::depth() const
{
    unsigned depth = 0;
    while (depth < kRouteLevels && m_Levels[depth] != 0)
        ++depth;
    return depth;
}

Route Route::child(std::uint8_t adapter) const
{
    const unsigned d = depth();
    if (d == kRouteLevels)
        throw std::invalid_argument("a route has at most seven levels");
    Route route;
    for (unsigned i = 0; i < d; ++i)
        route.m_Levels[i] = m_Levels[i];
    route.m_Levels[d] = adapter;
    return route;
}

Route Route::parent() const
{
    Route route;
    const unsigned d = depth();
    for (unsigned i = 0; i + 1 < d; ++i)
        route.m_Levels[i] = m_Levels[i];
    return route;
}

std::uint64_t Route::value(bool cm) const
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < kRouteLevels; ++i)
        value |= std::uint64_t(m_Levels[i]) << (8 * i);
    return cm ? value | ROUTE_CM : value;
}

void Route::toBytes(std::span<std::uint8_t, 8> bytes, bool cm) const
{
    byteorder::PutBe(bytes.data(), value(cm));
}

std::string Route::text() const
{
    return std::string(textInPlace().view());
}

Route::Text Route::textInPlace() const
{
    // Seven numbers of at most three digits and the spaces between.
    Text text;
    char* const begin = text.chars.data();
    char* end = begin;
    for (unsigned level = kRouteLevels; level >= 1; --level) {
        end = std::to_chars(end, begin + text.chars.size(), m_Levels[level - 1]).ptr;
        if (level > 1)
            *end++ = ' ';
    }
    text.size = static_cast<std::size_t>(end - begin);
    return text;
}

} // namespace fabric
