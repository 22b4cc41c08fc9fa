#pragma once
// Time sync on one link, as its two ports' TMU capabilities and their
// routers' TS packet intervals ask for it: bi-directional (the upstream-facing
// port starts a handshake every TSPacketInterval of its router: Delay Request,
// Delay Response, Follow-Up), uni-directional (both ports' UDM set: the
// downstream-facing port sends Delay Response and Follow-Up every
// TSPacketInterval of its router) or enhanced uni-directional (both ports'
// enhanced mode on a version 2 link: DirSwitchN inversed bi-directional
// handshakes started by the downstream-facing port, Delay Request, the
// upstream-facing port's Delay Response, then the downstream-facing port's
// Follow-Up, then uni-directional ones, every AdapterTimeSyncInterval of that
// port); none while either port
// disables time sync, the link is down or the interval is 0.
//
// Each handshake counts what each port sends and receives: TSNOS in
// TMU_ADP_CS_4, Follow-Ups in TMU_ADP_CS_5, received in the low half and sent
// in the high half; each half stops at 0xFFFF. The definitions give the
// counts' default (0) but not when they restart. Here they start from 0 when
// the link's time sync starts (it leaves off, or the enhanced mode is
// enabled), since the enhanced mode's DirSwitchN inversed handshakes are
// judged against the first reading as the starting count; and a read clears
// the dword, so each later reading is the count since the one before. Each
// handshake also gives the router below the link its statistics: its time
// offsets from the host router and from the router above (their Local Times
// less its own), its clock's frequency offsets from theirs, the cable's delay
// (measured by bi-directional handshakes only) and its Local Time as the
// computation time stamp.
// Handshakes are computed when they fall due; while an analyzer records, their
// packets go into its trace as runs (TimeSyncRecords.h), each packet at the time
// it crosses the link within its handshake (HandshakeTimes).

#include <cstdint>

#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Link;

extern const FaultSwitch kTimeSyncSlow;
extern const FaultSwitch kCountsWhenOff;
extern const FaultSwitch kDirSwitchMismatch;
extern const FaultSwitch kDirSwitchShort;
extern const FaultSwitch kTimeSyncFast;
extern const FaultSwitch kEnhancedIntervalFast;
extern const FaultSwitch kComputationStampFrozen;
extern const FaultSwitch kOffsetsZero;
extern const FaultSwitch kDfpOffsetsDiffer;
extern const FaultSwitch kOffsetJumps;
extern const FaultSwitch kFreqOffsetUnstable;
extern const FaultSwitch kFreqOffsetSignInverted;
extern const FaultSwitch kDelayDrifts;
extern const FaultSwitch kResponseLate;
extern const FaultSwitch kUfpRequestsInUni;
extern const FaultSwitch kInversedFollowUpFromUfp;
extern const FaultSwitch kInversedRequestUnanswered;
extern const FaultSwitch kFollowUpMissing;

// When a handshake's packets cross the link after the packet that starts it: the answer to a
// Delay Request, and a Follow-Up after the Delay Response it follows (before it, negative, under
// router.tmu.follow_up_ahead; a handshake `interval` earlier or later under
// router.tmu.follow_up_interval_early and router.tmu.follow_up_interval_late).
struct HandshakeTiming {
    Clock::duration response{};
    Clock::duration followUp{};
};
HandshakeTiming HandshakeTimes(const Link& link, Clock::duration interval);

class LinkTimeSync
{
public:
    enum class Direction : std::uint8_t {
        Off,
        BiDirectional,
        UniDirectional,
        EnhancedUniDirectional,
    };

    // Counts the handshakes that fell due by `now` under the settings in force, then takes the
    // settings the ports and their routers hold now.
    void follow(const Link& link, Clock::time_point now);
    // The router below the link takes the statistics of the last handshake by `now`; they stay as
    // they are before the first handshake and while time sync is off.
    void giveStatistics(const Link& link, Clock::time_point now);
    Direction direction() const noexcept { return m_Settings.direction; }
    // The handshakes under the settings in force: the n-th (from 1) falls due at since + n *
    // interval; in enhanced uni-directional mode the first `inversed` are inversed ones.
    struct Schedule {
        Direction direction = Direction::Off;
        Clock::duration interval{};
        std::uint32_t inversed = 0;
        Clock::time_point since{};
    };
    Schedule schedule() const noexcept
    {
        return {m_Settings.direction, m_Settings.interval, m_Settings.inversed, m_Since};
    }

    // Whether the upstream-facing port starts each handshake with a Delay Request: in
    // bi-directional mode only.
    static bool UpstreamRequests(const Link& link, Direction direction);
    // How the enhanced mode's inversed handshakes go: as the definitions have them; with the
    // Follow-Up from the upstream-facing port (router.tmu.inversed_follow_up_from_ufp); or with the
    // upstream-facing port's Delay Response left out, and with it the Follow-Up that would follow it
    // (router.tmu.inversed_request_unanswered).
    enum class Inversed : std::uint8_t { AsDefined, FollowUpFromUpstream, Unanswered };
    static Inversed InversedOf(const Link& link);
    // Whether the downstream-facing port sends the Follow-Ups it owes: all but under
    // router.tmu.follow_up_missing.
    static bool DownstreamFollowUps(const Link& link);
    // How much later than its interval asks every odd handshake starts: none but under
    // router.tmu.handshake_jitter.
    static Clock::duration OddHandshakesLate(const Link& link);

private:
    struct Settings {
        Direction direction = Direction::Off;
        Clock::duration interval{};
        // Enhanced uni-directional: the inversed handshakes before the uni-directional ones.
        std::uint32_t inversed = 0;
        bool operator==(const Settings&) const = default;
    };
    Settings asked(const Link& link, Clock::time_point now) const;
    // Whether taking `next` starts time sync: from off, or into the enhanced mode.
    bool starts(const Settings& next) const;
    // Handshakes from m_Since to `now`.
    std::uint64_t handshakesBy(const Link& link, Clock::time_point now) const;
    void count(const Link& link, Clock::time_point now);

    Settings m_Settings;
    Clock::time_point m_Since{};
    std::uint64_t m_Counted = 0;
};

} // namespace fabric
