#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Run counters of one node of the test-suite tree. The run thread counts while
// the window reads, so every access goes through an atomic view of the counter.
struct ResultSummary
{
    enum ECounter : std::size_t
    {
        Runs,        // runs of the node
        FailedRuns,  // runs that ended with a failure or an abort
        TestsRun,
        TestsPassed, // without failure and without abort
        TestsWithWarnings,
        TestsAborted,
        TestsFailed, // with a failure, aborted or not
        CounterCount
    };

    std::array<std::uint32_t, CounterCount> counters{};

    std::uint32_t Get(ECounter counter) const
    {
        return Cell(counter).load(std::memory_order_relaxed);
    }

    void Increment(ECounter counter, std::uint32_t by = 1)
    {
        Cell(counter).fetch_add(by, std::memory_order_relaxed);
    }

    void Reset()
    {
        for (std::size_t i = 0; i < CounterCount; ++i)
            Cell(static_cast<ECounter>(i)).store(0, std::memory_order_relaxed);
    }

private:
    std::atomic_ref<std::uint32_t> Cell(ECounter counter) const
    {
        return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(counters[counter]));
    }
};

static_assert(sizeof(ResultSummary) == 7 * sizeof(std::uint32_t), "seven 32-bit counters, nothing else");
