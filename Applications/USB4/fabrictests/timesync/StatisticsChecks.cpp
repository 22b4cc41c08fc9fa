// A time-synchronisation run judged from the registers: a router's TMU
// statistics sampled once a second for a minute and handed to the series
// checks, and a port's time-sync counters over ten windows of 450 ms, which
// show handshakes at the rate the TMU mode asks for, or none with TMU off (and
// in enhanced uni-directional mode DirSwitchN inversed handshakes first).
#include "fabrictests/timesync/TimeSync.h"

#include "internal/StatisticsChecks.h"
#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include <chrono>

using namespace tmuchecks;

namespace {

constexpr int kPortCycles = 10;
constexpr auto kPortWindow = std::chrono::milliseconds(450);
// Counts per window to counts per second: the double nearest 1 / 0.45.
constexpr double kWindowsPerSecond = 2.2222222222222223;
constexpr double kEnhancedMinimumRate = 40000;
// Of the handshakes the interval allows: HiFi 64 %, any other 50 %.
constexpr double kHiFiShare = 0.64;
constexpr double kOtherShare = 0.5;

struct PortTitle
{
    TimeSync::DirectionMode direction;
    const char* dfp;
    const char* ufp;
};
constexpr PortTitle kPortTitles[] = {
    {TimeSync::BI_DIRECTIONAL, "\nValidating Stat Sub #11 - Port Statistics for Bi-Directional DFP ...",
     "\nValidating Stat Sub #12 - Port Statistics for Bi-Directional UFP ..."},
    {TimeSync::UNI_DIRECTIONAL, "\nValidating Stat Sub #13 - Port Statistics for Uni-Directional DFP ...",
     "\nValidating Stat Sub #14 - Port Statistics for Uni-Directional UFP ..."},
    {TimeSync::ENHANCED_UNI_DIRECTIONAL,
     "\nValidating Stat Sub #16 - Port Statistics for Enhanced Uni-Directional DFP ...",
     "\nValidating Stat Sub #17 - Port Statistics for Enhanced Uni-Directional UFP ..."},
};

// What a rate shortfall reports in each direction mode.
struct ShortfallRequirements
{
    EUSB4_Assertions tsnos;
    EUSB4_Assertions packets;
};

ShortfallRequirements ShortfallsOf(TimeSync::DirectionMode direction)
{
    switch (direction) {
    case TimeSync::BI_DIRECTIONAL:
        return {REQ_BI_DELAY_RESPONSES, REQ_BI_FOLLOW_UPS};
    case TimeSync::UNI_DIRECTIONAL:
        return {REQ_UNI_DELAY_RESPONSES, REQ_UNI_FOLLOW_UPS};
    default:
        return {REQ_ENHANCED_DELAY_RESPONSES, REQ_ENHANCED_FOLLOW_UPS};
    }
}

struct WindowCounts
{
    unsigned short rxTsnos = 0;
    unsigned short txTsnos = 0;
    unsigned short rxPackets = 0;
    unsigned short txPackets = 0;
};

WindowCounts ReadCounts(TimeSyncPort& port)
{
    WindowCounts counts;
    port.readTSNOSCounters(counts.rxTsnos, counts.txTsnos);
    port.readPacketCounters(counts.rxPackets, counts.txPackets);
    return counts;
}

double CountRate(unsigned short count)
{
    return static_cast<double>(count) * kWindowsPerSecond;
}

} // namespace

TEST_STATUS TimeSync::validateStatistics(TimeSyncRouter& router)
{
    std::vector<TMU_CAP_STATISTICS_REGISTERS> series(kSeriesSamples, TMU_CAP_STATISTICS_REGISTERS{});
    TmuLog().Info("\nReading TMU Capability registers on %s ...", router.m_roleName);
    const auto readSample = [&](TMU_CAP_STATISTICS_REGISTERS& sample) {
        if (IsInterDomainHost(router)) {
            router.readIDMTMUCapabilityRegisters(sample);
            sample.timeOffsetFromInterDomainHR = convertTimeOffsetToValue(sample.timeOffsetFromInterDomainHR);
            sample.freqOffsetFromInterDomainHR = convertFreqTimeOffsetToValue(sample.freqOffsetFromInterDomainHR);
            return;
        }
        router.readAllTMUCapabilityRegisters(sample);
        sample.propagationDelay = convertTimeOffsetToValueKeepFractional(sample.propagationDelay);
        sample.timeOffsetFromDFP = convertTimeOffsetToValue(sample.timeOffsetFromDFP);
        sample.timeOffsetFromHR = convertTimeOffsetToValue(sample.timeOffsetFromHR);
        sample.freqOffsetFromHR = convertFreqTimeOffsetToValue(sample.freqOffsetFromHR);
        sample.freqOffsetFromDFP = convertFreqTimeOffsetToValue(sample.freqOffsetFromDFP);
    };
    readSample(series[0]);
    for (int n = 1; n <= kSeriesCycles; ++n) {
        Clock::sleep_for(kTmuOneSecond);
        TmuLog().Info("Cycle: %d / %d", n, kSeriesCycles);
        FlushOutput(true);
        readSample(series[n]);
    }
    validateTimeOffset(router, series);
    validateFrequencyOffset(router, series);
    validateFreqTimeCorrelation(router, series);
    if (m_directionMode == BI_DIRECTIONAL)
        validatePropagationDelay(router, series);
    return validateComputationTimestamp(router, series);
}

TEST_STATUS TimeSync::validatePortStatistics(TimeSyncPort& port)
{
    const bool dfp = port.m_portType == DFP;
    const bool ufp = port.m_portType == UFP;
    for (const PortTitle& title : kPortTitles)
        if (title.direction == m_directionMode && (dfp || ufp))
            TmuLog().Info(dfp ? title.dfp : title.ufp);
    TmuLog().Info("\nValidating %s port (adapter %d) statistics on %s ...", port.m_name.get(),
                  int(port.m_adapterNumber), port.m_router.m_roleName);
    TEST_STATUS result = 0;
    const auto fail = [&](EUSB4_Assertions requirement, auto&&... args) {
        TmuLog().Error(args...);
        TmuRequirementFailed(requirement);
        result = TEST_STATUS_FAIL;
    };
    const WindowCounts initial = ReadCounts(port);
    if (m_directionMode == ENHANCED_UNI_DIRECTIONAL) {
        unsigned char dirSwitchN = 0;
        port.readDirSwitchN(dirSwitchN);
        TmuLog().Info("Initial Cycle : RX TSNOS: %d | TX TSNOS: %d | DirSwitchN: %d", int(initial.rxTsnos),
                      int(initial.txTsnos), int(dirSwitchN));
        // The inversed handshakes before the uni-directional ones: TSNOS from the UFP to the DFP.
        if (dfp && dirSwitchN != initial.rxTsnos)
            fail(REQ_ENHANCED_DELAY_REQUESTS, "RX TSNOS: %d is not equal DirSwitchN: %d", int(initial.rxTsnos),
                 int(dirSwitchN));
        if (ufp && dirSwitchN != initial.txTsnos)
            fail(REQ_ENHANCED_DELAY_REQUESTS, "TX TSNOS: %d is not equal DirSwitchN: %d", int(initial.txTsnos),
                 int(dirSwitchN));
    }
    const ShortfallRequirements shortfall = ShortfallsOf(m_directionMode);
    const double minimum =
        m_directionMode == ENHANCED_UNI_DIRECTIONAL || m_tsPacketInterval == 0
            ? kEnhancedMinimumRate
            : static_cast<double>(1000000 / unsigned(m_tsPacketInterval)) *
                  (m_tsPacketInterval == TS_INTERVAL_HIFI ? kHiFiShare : kOtherShare);
    const auto atLeast = [&](unsigned short count, const char* line, EUSB4_Assertions requirement) {
        if (CountRate(count) < minimum)
            fail(requirement, line, CountRate(count), minimum);
    };
    for (int i = 1; i <= kPortCycles; ++i) {
        Clock::sleep_for(kPortWindow);
        const WindowCounts counts = ReadCounts(port);
        TmuLog().Info("Cycle: %2d / %d : RX TSNOS: %d | TX TSNOS: %d | RX Packets: %d | TX Packets: %d", i,
                      kPortCycles, int(counts.rxTsnos), int(counts.txTsnos), int(counts.rxPackets),
                      int(counts.txPackets));
        if (m_tsPacketInterval == TS_INTERVAL_OFF) {
            if (counts.rxTsnos != 0 || counts.txTsnos != 0 || counts.rxPackets != 0 || counts.txPackets != 0)
                fail(REQ_NO_HANDSHAKES_WHEN_OFF, "Port statistics are not equal 0 in TMU OFF mode");
        } else if (dfp) {
            atLeast(counts.txTsnos, "TX TSNOS per second: %.0f  Expected Min: %.0f", shortfall.tsnos);
            atLeast(counts.txPackets, "TX Packets per second: %.0f  Expected Min: %.0f", shortfall.packets);
            if (m_directionMode == BI_DIRECTIONAL)
                atLeast(counts.rxTsnos, "RX TSNOS per second: %.0f  Expected Min: %.0f", REQ_BI_DELAY_REQUESTS);
        } else if (ufp) {
            atLeast(counts.rxTsnos, "RX TSNOS per second: %.0f  Expected Min: %.0f", shortfall.tsnos);
            atLeast(counts.rxPackets, "RX Packets per second: %.0f  Expected Min: %.0f", shortfall.packets);
            if (m_directionMode == BI_DIRECTIONAL)
                atLeast(counts.txTsnos, "TX TSNOS per second: %.0f  Expected Min: %.0f", REQ_BI_DELAY_REQUESTS);
        } else if (port.m_portType == INTER_DOMAIN_RESPONDER || port.m_portType == INTER_DOMAIN_INITIATOR) {
            if (CountRate(counts.rxPackets) == 0) {
                TmuLog().Error("RX Packets per second: %.0f  Expected: > 0", CountRate(counts.rxPackets));
                result = TEST_STATUS_FAIL;
            }
        }
        FlushOutput(true);
    }
    if (result != TEST_STATUS_FAIL)
        TmuLog().Info(FORMAT_PASS, "\nPort Statistics check passed.\n");
    return result;
}
