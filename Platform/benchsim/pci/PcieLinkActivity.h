#pragma once
// The link below a root or downstream port beyond whether it trained: Link
// Disable and Retrain Link on the port, ASPM L1 while the link is idle (left
// on traffic: configuration requests below the port, or traffic a test sends
// through the bench), and whether its two ends measure time with PTM. The PCI
// tree keeps one per port and logs each change of state it sees.

#include <cstdint>
#include <string>
#include <vector>

#include "groundwork/Clock.h"

class PciFunction;

enum class PcieLinkState : std::uint8_t {
    Down,     // not trained, or lost when it had to train again (a retrain, the end of a reset)
    Disabled, // Link Disable set on the port
    L0,
    L1,
};

const char* PcieLinkStateName(PcieLinkState state);

class PcieLinkActivity
{
public:
    // How long the link stays idle in L0 before ASPM L1 takes it to L1.
    static constexpr auto kL1EntryIdleTime = std::chrono::milliseconds(2);

    // The link's state at `now`, its port being `port` and `trained` whether the far side trained.
    PcieLinkState state(const PciFunction& port, bool trained, Clock::time_point now) const;

    // Traffic crossed the link at `now`.
    void traffic(Clock::time_point now) { m_ActiveSince = now; }
    // Traffic scheduled from `from` for `length`.
    void schedule(Clock::time_point from, Clock::duration length);
    // The link trained again (up, Link Disable cleared, retrained).
    void trained(Clock::time_point now);
    // It had to train again and did not: down until it trains (the far side comes up anew).
    void failedToTrain() { m_DownUntilTrained = true; }
    bool downUntilTrained() const noexcept { return m_DownUntilTrained; }
    void allowL1(bool allowed) noexcept { m_L1Allowed = allowed; }

    // The state last logged, and whether `state` differs from it (it is then the one logged).
    bool changedTo(PcieLinkState state);
    // True once when PTM comes to be enabled at both ends of the link.
    bool ptmStarts(bool bothEnabled);

private:
    bool inBurst(Clock::time_point now) const;
    // When the link was last busy, up to `now`.
    Clock::time_point lastActive(Clock::time_point now) const;

    struct Burst
    {
        Clock::time_point from;
        Clock::time_point until;
    };
    std::vector<Burst> m_Bursts;
    Clock::time_point m_ActiveSince{};
    bool m_DownUntilTrained = false;
    bool m_L1Allowed = true;
    PcieLinkState m_Reported = PcieLinkState::Down;
    bool m_PtmBothEnds = false;
};
