#pragma once
// The register-level view of one set-up router's TMU router capability: each
// operation reads or writes one field through the HAL, raw, leaving signs,
// fractions and limits to the engine's converters and the checks. Made by the
// engine for each router taking part in a test cycle.
#include "fabrictests/timesync/TimeSync.h"
#include "fabricsvc/common/BitField.h"
#include "groundwork/SafeString.h"

#include <cstdint>

class Router;

// One sample of the TMU statistics registers, raw as read.
struct TMU_CAP_STATISTICS_REGISTERS
{
    double timeOffsetFromHR;
    double timeOffsetFromDFP;
    double freqOffsetFromHR;
    double freqOffsetFromDFP;
    double propagationDelay;
    double computationTimestamp;
    double interDomainComputationTimestamp;
    double timeOffsetFromInterDomainHR;
    double freqOffsetFromInterDomainHR;
};

class TimeSyncRouter
{
public:
    // Finds the TMU capability; throws ZelRunTimeException "TMU capability not found" without one.
    explicit TimeSyncRouter(Router* router);
    TimeSyncRouter(const TimeSyncRouter&) = delete;
    TimeSyncRouter& operator=(const TimeSyncRouter&) = delete;

    TEST_STATUS initTMUCapabilityOffset();

    TEST_STATUS readUCAP(unsigned char& value);
    TEST_STATUS readIDE(unsigned char& value);
    TEST_STATUS writeIDE(unsigned char const& value);
    TEST_STATUS readTSNS(bool& value);
    TEST_STATUS setTimeDisruption(unsigned char const& value);
    TEST_STATUS readFreqMeasWindow(unsigned int& value);
    TEST_STATUS writeFreqMeasWindow(unsigned int const& value);
    TEST_STATUS readTSPacketInterval(unsigned short& value);
    // Framed by Time Disruption, with a one-second wait before it clears.
    TEST_STATUS writeTSPacketInterval(TimeSync::TSPacketIntervalMode const& interval);

    TEST_STATUS readLocalTime(double& value);
    TEST_STATUS readTimeOffsetFromHR(double& value);
    TEST_STATUS readTimeOffsetFromDFP(double& value);
    TEST_STATUS readFreqOffsetFromHR(double& value);
    TEST_STATUS readFreqOffsetFromDFP(double& value);
    TEST_STATUS readPropagationDelay(double& value);
    TEST_STATUS readComputationTimestamp(double& value);
    TEST_STATUS readInterDomainComputationTimestamp(double& value);
    TEST_STATUS readTimeOffsetFromInterDomainHR(double& value);
    TEST_STATUS readFreqOffsetFromInterDomainHR(double& value);

    TEST_STATUS writePostLocalTime(std::uint64_t const& value);
    void readPostLocalTime(std::uint64_t& value);
    // Low dword, all ones into the high dword, then the high dword.
    TEST_STATUS writePostTime(std::uint64_t const& value);
    void readPostTime(std::uint64_t& value);

    TEST_STATUS readFreqAvgConst(unsigned int& value);
    TEST_STATUS writeFreqAvgConst(unsigned int const& value);
    TEST_STATUS readDelayAvgConst(unsigned int& value);
    TEST_STATUS writeDelayAvgConst(unsigned int const& value);
    TEST_STATUS readOffsetAvgConst(unsigned int& value);
    TEST_STATUS writeOffsetAvgConst(unsigned int const& value);
    TEST_STATUS readErrorAvgConst(unsigned int& value);
    TEST_STATUS writeErrorAvgConst(unsigned int const& value);
    // Each constant below 64.
    TEST_STATUS writeAllFilters(unsigned int const& freq, unsigned int const& delay, unsigned int const& offset,
                                unsigned int const& error);
    std::uint8_t readDeltaAvgConst();
    TEST_STATUS writeDeltaAvgConst(unsigned char const& value);

    TEST_STATUS readAllTMUCapabilityRegisters(TMU_CAP_STATISTICS_REGISTERS& sample);
    TEST_STATUS readIDMTMUCapabilityRegisters(TMU_CAP_STATISTICS_REGISTERS& sample);

    Router* m_router = nullptr;
    CSafeString m_routeString;
    char const* m_routeText = nullptr;
    // 0 host router, 1 device router, 2 hub, 3 inter-domain host.
    std::uint8_t m_routerKind = 0;
    char const* m_roleName = nullptr;
    std::uint8_t m_depth = 0;
    std::uint8_t m_tmuCapOffset = 0;

private:
    std::uint32_t read(unsigned short dword, TEST_STATUS* status = nullptr);
    TEST_STATUS write(unsigned short dword, std::uint32_t value, std::uint32_t mask);
    // Read, replace one field, write back under the field's mask alone.
    TEST_STATUS writeField(unsigned short dword, BitField field, std::uint32_t value);
    // Raw values of one, two or three dwords, read in rising order; the status of the last read.
    TEST_STATUS read32(unsigned short dword, double& value);
    TEST_STATUS read64(unsigned short low, double& value);
    TEST_STATUS read80(unsigned short low, double& value);
    // The value shifted into the field, passed unmasked: the HAL writes only the field's bits.
    TEST_STATUS writeShifted(unsigned short dword, BitField field, std::uint32_t value);
    TEST_STATUS readAvgConst(unsigned index, unsigned int& value);
    std::uint64_t readQword(unsigned short low);
    TEST_STATUS readLoggedField(unsigned short dword, BitField field, unsigned int& value, char const* format);
};
