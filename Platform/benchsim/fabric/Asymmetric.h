#pragma once
// The asymmetric width of a Gen 4 link: symmetric (two lanes each way), or
// three lanes one way and one the other. A transition started on one end's
// port runs for a while; meanwhile the start bit of that port reads 1 and
// both ends report it in progress, and at its end the link takes the widths
// both ends asked for and the starting router sends ASYM_LINK. A training
// starts it at the width the lane initialisation decided.

#include <cstdint>
#include <optional>

#include "benchsim/fabric/LaneRegisters.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;

extern const FaultSwitch kAsymmetricNoNotification;
extern const FaultSwitch kAsymmetricStuck;

class AsymmetricWidth
{
public:
    // No transition, the link at `dfpView` (the downstream-facing end's view; symmetric unless its
    // lane initialisation decided otherwise).
    void reset(std::uint32_t dfpView = regs::TARGET_ASYM_SYMMETRIC);
    // `dfpTarget`: the downstream-facing end's target (regs::TARGET_ASYM_*);
    // `stuck`: the transition never completes.
    void start(std::uint32_t dfpTarget, const Adapter& starter, Clock::time_point now, bool stuck);
    // The downstream-facing end's asymmetric state at `now`, from its own view.
    std::uint32_t dfpView(Clock::time_point now) const;
    bool inProgress(Clock::time_point now) const;
    // The port whose start bit is set while the transition runs.
    bool startedOn(const Adapter& lane0, Clock::time_point now) const;

private:
    struct Transition {
        std::uint32_t target;
        const Adapter* starter;
        Clock::time_point done;
        bool stuck;
    };
    std::uint32_t m_Current = 0;
    std::optional<Transition> m_Transition;
};

} // namespace fabric
