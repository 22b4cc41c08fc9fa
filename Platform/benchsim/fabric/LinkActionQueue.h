#pragma once
// The link actions exerciser programs handed to the fabric and not yet applied, each with the
// program it came from, the route of the router whose link it acts on and its due time on the
// bench clock. They come out in the order they fall due; entries due at the same time keep the
// order they were handed over in.

#include <cstdint>
#include <vector>

#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Route.h"

namespace fabric {

class LinkActionQueue
{
public:
    struct Pending {
        std::uint64_t program;
        Route exerciser;
        TimedLinkAction action;
    };

    void add(std::uint64_t program, const Route& exerciser, TimedLinkAction action);
    // The program's time ran ahead of the bench clock: its entries fall due that much sooner.
    void hasten(std::uint64_t program, Clock::duration by);
    void drop(std::uint64_t program);
    // Takes out the entries due at `now`.
    std::vector<Pending> due(Clock::time_point now);
    bool empty() const noexcept { return m_Pending.empty(); }

private:
    std::vector<Pending> m_Pending;
};

} // namespace fabric
