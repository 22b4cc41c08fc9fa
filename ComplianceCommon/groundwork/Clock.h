#pragma once
// The one clock every wait, sleep and time-out goes through. By default it is
// the steady clock; tests and the simulated bench install a faster one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ClockSource
{
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~ClockSource() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(duration length) = 0;
    // How long a wait that may end early (a condition variable, a spin) blocks in
    // real time while `left` of this clock's time remains; a simulated clock may
    // move itself on instead.
    virtual duration real_wait(duration left) = 0;
    // How long `length` of this clock's time lasts for a wait in real time (a
    // window's timer, a socket's time-out, a wait for another thread), which the
    // stepped clock neither shortens nor counts; otherwise as real_wait.
    virtual duration real_length(duration length) { return real_wait(length); }
};

class Clock
{
public:
    using duration = ClockSource::duration;
    using time_point = ClockSource::time_point;

    static time_point now();
    static void sleep_for(duration length);
    static void sleep_until(time_point when);
    // A wait in real time (another thread's result, a key, a prompt's time-out): it blocks for
    // the source's real_length of `length`.
    static void real_sleep_for(duration length);

    // Waits on cv until pred holds or length of clock time has passed; returns pred().
    template <typename Predicate>
    static bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, duration length,
                         Predicate pred)
    {
        const time_point deadline = now() + length;
        while (!pred()) {
            const duration left = deadline - now();
            if (left <= duration::zero())
                return pred();
            cv.wait_for(lock, Source().real_wait(left));
        }
        return true;
    }

    // The installed source; the steady clock unless one was installed.
    static ClockSource& Source();
    // The steady clock, whatever is installed: for a reading that must neither move a simulated
    // clock nor be moved by it.
    static ClockSource& RealTime();
    // Makes source the clock of the process and returns the one it replaces.
    static ClockSource& Install(ClockSource& source);
};

// A span of clock time from its making.
class Deadline
{
public:
    explicit Deadline(Clock::duration length) : m_End(Clock::now() + length) {}
    bool expired() const { return Clock::now() >= m_End; }
    Clock::duration remaining() const;
    Clock::time_point end() const noexcept { return m_End; }

private:
    Clock::time_point m_End;
};

// Installs a clock for its lifetime, then puts the previous one back.
class ClockOverride
{
public:
    explicit ClockOverride(ClockSource& source) : m_Previous(Clock::Install(source)) {}
    ~ClockOverride() { Clock::Install(m_Previous); }
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    ClockSource& m_Previous;
};

class SteadyClockSource : public ClockSource
{
public:
    time_point now() override;
    void sleep_for(duration length) override;
    duration real_wait(duration left) override { return left; }
};

// Real time running `factor` times faster: a sleep of 10 s takes 10 ms at 1000.
class ScaledClock : public ClockSource
{
public:
    explicit ScaledClock(std::uint32_t factor);
    time_point now() override;
    void sleep_for(duration length) override;
    duration real_wait(duration left) override;

private:
    std::uint32_t m_Factor;
    time_point m_Start;
};

// Time that moves only when told to or when someone sleeps or waits: every
// sleep and time-out ends at once, with the clock moved on by its length.
class ManualClock : public ClockSource
{
public:
    ManualClock();
    time_point now() override;
    void sleep_for(duration length) override { advance(length); }
    duration real_wait(duration left) override;
    void advance(duration length);

protected:
    // Moves the clock on by `length` and reads it in one step.
    time_point advanced(duration length)
    {
        return time_point(duration(m_Now.fetch_add(length.count()) + length.count()));
    }

private:
    // Read at every reading of the clock, millions of times in a run: no lock.
    std::atomic<duration::rep> m_Now;
};

// A manual clock that, once told to tick, moves on by `step` at every reading: a procedure that
// polls a register without sleeping then sees the bench's operation complete or its time-out
// pass, and a control access lasts a few steps as it would on a link. Sleeps and spins end at
// once, moved on by their length. With `realWaits`, waits in real time keep their real length
// and leave the clock alone: this is the stepped clock a bench file asks for with
// "timeScale": "stepped".
class PollingClock : public ManualClock
{
public:
    explicit PollingClock(duration step = std::chrono::microseconds(1), bool realWaits = false)
        : m_Step(step), m_RealWaits(realWaits)
    {
    }
    time_point now() override { return m_Ticking ? advanced(m_Step) : ManualClock::now(); }
    duration real_length(duration length) override
    {
        return m_RealWaits ? length : ManualClock::real_wait(length);
    }
    // Before the clock is read on other threads.
    void setStep(duration step) { m_Step = step; }
    void setRealWaits(bool realWaits) { m_RealWaits = realWaits; }

    std::atomic<bool> m_Ticking{false};

private:
    duration m_Step;
    bool m_RealWaits;
};
