#pragma once
// Fuzz input read as the packet events of a trace on one link: each zero byte ends one event's
// bytes (the zero dropped), and `mark` gives each event its record type and text by its place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "benchsim/EventLog.h"

template <typename Mark>
std::vector<BenchEvent> ZeroSeparatedEvents(const std::uint8_t* data, std::size_t size, Mark mark)
{
    std::vector<BenchEvent> events;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0)
            continue;
        BenchEvent event;
        event.kind = BenchEventKind::Packet;
        event.link = 1;
        mark(events.size(), event);
        event.bytes.assign(data + start, data + i);
        events.push_back(std::move(event));
        start = i + 1;
    }
    return events;
}
