#pragma once
// The test fixtures' bench: the host and one device below its adapter 1, the analyzer computer
// as a test gives it, the HAL brought up on it, and VIFs written for the test.
//
//   [Host]          analyzer computer with one unit (Gen 3 unless a test says)
//     1 |  Gen 3
//   [Device]
#include "AnalyzerBench.h"
#include "VifSamples.h"

#include <cstdint>
#include <string>

class CVendorInfoFile;
class Router;

namespace analyzerbench {
// The hardware codes of a Gen 3 and a Gen 4 analyzer unit.
inline constexpr std::int64_t kGen3Unit = 0x11;
inline constexpr std::int64_t kGen4Unit = 0x13;
} // namespace analyzerbench

class TestsOnBench : public AnalyzerTest
{
protected:
    ~TestsOnBench() override;

    // The host and one device below its adapter 1; the analyzer's unit as given.
    void Bench(std::int64_t unit = analyzerbench::kGen3Unit, AnalyzerSetup setup = analyzerbench::AnalyzerComputer());
    // The fabric the builder holds instead.
    void Bench(std::int64_t unit, AnalyzerSetup setup, BenchBuilder builder);

    CVendorInfoFile* Vif(const std::string& body) { return const_cast<CVendorInfoFile*>(&m_Vifs.Open(body)); }

    static std::string Route(const Router& router);
    // The entries that failed or aborted the test, for the message of a check.
    std::string Failures() const
    {
        std::string failures;
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            if ((entry.status & (TEST_STATUS_FAIL | TEST_STATUS_ABORT)) != 0)
                failures += entry.text + "\n";
        return failures;
    }

    VifFiles m_Vifs;
    bool m_halUp = false;
};

// The same with waits that poll without sleeping: the clock moves on at every reading.
class TestsOnPollingBench : public TestsOnBench
{
protected:
    TestsOnPollingBench()
    {
        m_Polling.advance(m_Clock.now().time_since_epoch());
        m_Polling.m_Ticking = true;
    }

    PollingClock m_Polling;
    ClockOverride m_PollingInstalled{m_Polling};
};
