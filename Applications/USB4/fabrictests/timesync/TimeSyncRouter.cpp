#include "fabrictests/timesync/TimeSyncRouter.h"

#include "internal/TimeSyncLog.h"
#include "internal/TmuCapability.h"
#include "internal/TmuCapabilityFields.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

using namespace tmuregs;

namespace {

struct TsRouterRole
{
    std::uint8_t kind;
    char const* name;
};

// By SETUP_ROUTER_ROLE 0 to 6.
constexpr TsRouterRole kTsRouterRoles[] = {
    {0, "HOST_UUT"},   {0, "HOST_GOLDEN"}, {1, "DEVICE_UUT"},        {1, "DEVICE_GOLDEN"},
    {1, "DEVICE_GOLDEN_2"}, {2, "HUB_UUT"}, {3, "INTER-DOMAIN_HOST"},
};
constexpr char const* kTsUndefinedRole = "UNDEFINED ROUTER";

// The averaging constants of TMU_RTR_CS_15 in field order, as their readers log them.
constexpr char const* kTsAvgConstLines[] = {"FreqAvgConst on %s: %d [us]", "DelayAvgConst on %s: %d [us]",
                                            "OffsetAvgConst on %s: %d [us]", "ErrorAvgConst on %s: %d [us]"};

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTimeSyncRouterTwoTo64 = kTwoTo32 * kTwoTo32;

} // namespace

TimeSyncRouter::TimeSyncRouter(Router* router) : m_router(router)
{
    TmuLog().Info("\n----- Start of TMU Router Initialization ------\n\n");
    CUIUpdate::DoUpdate(true);
    const RouteString route = router->m_topologyId;
    m_routeString = route.ToHALFormatString();
    m_routeText = m_routeString.get();
    m_depth = router->m_depth;
    m_roleName = kTsUndefinedRole;
    if (router->m_role < std::size(kTsRouterRoles)) {
        m_routerKind = kTsRouterRoles[router->m_role].kind;
        m_roleName = kTsRouterRoles[router->m_role].name;
    }
    initTMUCapabilityOffset();
    TmuLog().Info("\n----- End of TMU Router Initialization ------\n\n");
    CUIUpdate::DoUpdate(true);
}

TEST_STATUS TimeSyncRouter::initTMUCapabilityOffset()
{
    TmuLog().Info("\nReading configuration space data on %s", m_roleName);
    unsigned int cs1 = 0;
    const TEST_STATUS status = HALReadDwordFromUSB4ConfigurationSpace(m_routeText, kRouterAdapter, kRouterSpace, CS_1,
                                                                      &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    TmuLog().Info("Looking for TMU capability...");
    const std::optional<std::uint8_t> offset = TmuCapabilityOffset(m_routeText, kRouterAdapter, kRouterSpace, cs1);
    if (!offset)
        throw ZelRunTimeException("TMU capability not found", TEST_STATUS_ABORT);
    TmuLog().Info("Verified Router has TMU capability.");
    m_tmuCapOffset = *offset;
    TmuLog().Info("TMU Capability Offset: %#10x", unsigned(m_tmuCapOffset));
    CUIUpdate::DoUpdate(true);
    return status;
}

std::uint32_t TimeSyncRouter::read(unsigned short dword, TEST_STATUS* status)
{
    unsigned int value = 0;
    const TEST_STATUS result =
        HALReadDwordFromUSB4ConfigurationSpace(m_routeText, kRouterAdapter, kRouterSpace,
                                               static_cast<unsigned short>(m_tmuCapOffset + dword), &value,
                                               PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    if (status)
        *status = result;
    return value;
}

TEST_STATUS TimeSyncRouter::write(unsigned short dword, std::uint32_t value, std::uint32_t mask)
{
    return HALWriteDwordWithMaskToUSB4ConfigSpace(m_routeText, kRouterAdapter, kRouterSpace,
                                                  static_cast<unsigned short>(m_tmuCapOffset + dword), value, mask,
                                                  false);
}

TEST_STATUS TimeSyncRouter::writeField(unsigned short dword, BitField field, std::uint32_t value)
{
    return write(dword, field.Set(read(dword), value), field.Mask());
}

std::uint64_t TimeSyncRouter::readQword(unsigned short low)
{
    const std::uint64_t first = read(low);
    return (std::uint64_t(read(static_cast<unsigned short>(low + 1))) << 32) | first;
}

TEST_STATUS TimeSyncRouter::read32(unsigned short dword, double& value)
{
    TEST_STATUS status = 0;
    value = read(dword, &status);
    return status;
}

TEST_STATUS TimeSyncRouter::read64(unsigned short low, double& value)
{
    TEST_STATUS status = 0;
    const std::uint64_t first = read(low);
    const std::uint64_t second = read(static_cast<unsigned short>(low + 1), &status);
    value = static_cast<double>((second << 32) | first);
    return status;
}

TEST_STATUS TimeSyncRouter::read80(unsigned short low, double& value)
{
    TEST_STATUS status = 0;
    const std::uint64_t first = read(low);
    const std::uint64_t middle = read(static_cast<unsigned short>(low + 1));
    const std::uint32_t high = read(static_cast<unsigned short>(low + 2), &status);
    value = static_cast<double>((middle << 32) | first) + double(TMU_RTR_CS_3_LOCAL_TIME_HIGH.Get(high)) * kTimeSyncRouterTwoTo64;
    return status;
}

TEST_STATUS TimeSyncRouter::writeShifted(unsigned short dword, BitField field, std::uint32_t value)
{
    return write(dword, value << field.shift, field.Mask());
}

TEST_STATUS TimeSyncRouter::readLoggedField(unsigned short dword, BitField field, unsigned int& value,
                                            char const* format)
{
    TEST_STATUS status = 0;
    value = field.Get(read(dword, &status));
    TmuLog().Info(format, m_roleName, value);
    return status;
}

TEST_STATUS TimeSyncRouter::readUCAP(unsigned char& value)
{
    TEST_STATUS status = 0;
    value = static_cast<unsigned char>(TMU_RTR_CS_0_UCAP.Get(read(TMU_RTR_CS_0, &status)));
    TmuLog().Info("Uni-Directional Capability bit on %s: %d", m_roleName, int(value));
    return status;
}

TEST_STATUS TimeSyncRouter::readIDE(unsigned char& value)
{
    TEST_STATUS status = 0;
    value = static_cast<unsigned char>(TMU_RTR_CS_0_IDE.Get(read(TMU_RTR_CS_0, &status)));
    TmuLog().Info("Inter-Domain Enable (IDE) bit on %s: %d", m_roleName, int(value));
    return status;
}

TEST_STATUS TimeSyncRouter::writeIDE(unsigned char const& value)
{
    TmuLog().Info("Setting Inter-Domain Enable (IDE) bit on %s to: %d", m_roleName, int(value));
    return writeField(TMU_RTR_CS_0, TMU_RTR_CS_0_IDE, value & 1u);
}

TEST_STATUS TimeSyncRouter::readTSNS(bool& value)
{
    TEST_STATUS status = 0;
    value = TMU_RTR_CS_0_TSNS.Get(read(TMU_RTR_CS_0, &status)) != 0;
    return status;
}

TEST_STATUS TimeSyncRouter::setTimeDisruption(unsigned char const& value)
{
    return writeField(TMU_RTR_CS_0, TMU_RTR_CS_0_TD, value & 1u);
}

TEST_STATUS TimeSyncRouter::readFreqMeasWindow(unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_0, TMU_RTR_CS_0_FREQ_WINDOW, value, "FreqMeasWindow on %s: %d [us]");
}

TEST_STATUS TimeSyncRouter::writeFreqMeasWindow(unsigned int const& value)
{
    return writeShifted(TMU_RTR_CS_0, TMU_RTR_CS_0_FREQ_WINDOW, value);
}

TEST_STATUS TimeSyncRouter::readTSPacketInterval(unsigned short& value)
{
    TEST_STATUS status = 0;
    value = static_cast<unsigned short>(TMU_RTR_CS_3_TS_PACKET_INTERVAL.Get(read(TMU_RTR_CS_3, &status)));
    TmuLog().Info("TS Packet Interval on %s: %d [us]", m_roleName, int(value));
    return status;
}

TEST_STATUS TimeSyncRouter::writeTSPacketInterval(TimeSync::TSPacketIntervalMode const& interval)
{
    setTimeDisruption(1);
    TmuLog().Info("Setting TS Packet Interval on %s: %d [us]", m_roleName, int(interval));
    const TEST_STATUS status =
        writeShifted(TMU_RTR_CS_3, TMU_RTR_CS_3_TS_PACKET_INTERVAL, interval);
    TmuFlushAndWait(kTmuOneSecond);
    setTimeDisruption(0);
    return status;
}

TEST_STATUS TimeSyncRouter::readLocalTime(double& value)
{
    unsigned int time[3] = {};
    HALReadRegistersFromUSB4ConfigurationSpace(m_routeText, kRouterAdapter, kRouterSpace,
                                               static_cast<unsigned short>(m_tmuCapOffset + TMU_RTR_CS_1), 3, time,
                                               sizeof(time), false);
    value = static_cast<double>((std::uint64_t(time[1]) << 32) | time[0]) + double(TMU_RTR_CS_3_LOCAL_TIME_HIGH.Get(time[2])) * kTimeSyncRouterTwoTo64;
    return 0;
}

TEST_STATUS TimeSyncRouter::readTimeOffsetFromHR(double& value) { return read64(TMU_RTR_CS_4, value); }

TEST_STATUS TimeSyncRouter::readTimeOffsetFromDFP(double& value) { return read64(TMU_RTR_CS_6, value); }

TEST_STATUS TimeSyncRouter::readFreqOffsetFromHR(double& value) { return read32(TMU_RTR_CS_8, value); }

TEST_STATUS TimeSyncRouter::readFreqOffsetFromDFP(double& value) { return read32(TMU_RTR_CS_9, value); }

TEST_STATUS TimeSyncRouter::readPropagationDelay(double& value) { return read64(TMU_RTR_CS_10, value); }

TEST_STATUS TimeSyncRouter::readComputationTimestamp(double& value) { return read80(TMU_RTR_CS_12, value); }

TEST_STATUS TimeSyncRouter::readInterDomainComputationTimestamp(double& value) { return read80(TMU_RTR_CS_16, value); }

TEST_STATUS TimeSyncRouter::readTimeOffsetFromInterDomainHR(double& value) { return read64(TMU_RTR_CS_19, value); }

TEST_STATUS TimeSyncRouter::readFreqOffsetFromInterDomainHR(double& value) { return read32(TMU_RTR_CS_21, value); }

TEST_STATUS TimeSyncRouter::writePostLocalTime(std::uint64_t const& value)
{
    write(TMU_RTR_CS_22, static_cast<std::uint32_t>(value), kWholeDword);
    return write(TMU_RTR_CS_22 + 1, static_cast<std::uint32_t>(value >> 32), kWholeDword);
}

void TimeSyncRouter::readPostLocalTime(std::uint64_t& value) { value = readQword(TMU_RTR_CS_22); }

TEST_STATUS TimeSyncRouter::writePostTime(std::uint64_t const& value)
{
    write(TMU_RTR_CS_24, static_cast<std::uint32_t>(value), kWholeDword);
    write(TMU_RTR_CS_25, kPostTimeHighFence, kWholeDword);
    return write(TMU_RTR_CS_25, static_cast<std::uint32_t>(value >> 32), kWholeDword);
}

void TimeSyncRouter::readPostTime(std::uint64_t& value) { value = readQword(TMU_RTR_CS_24); }

TEST_STATUS TimeSyncRouter::readAvgConst(unsigned index, unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_15, TMU_RTR_CS_15_AVG_CONSTANTS[index], value, kTsAvgConstLines[index]);
}

TEST_STATUS TimeSyncRouter::readFreqAvgConst(unsigned int& value) { return readAvgConst(0, value); }

TEST_STATUS TimeSyncRouter::writeFreqAvgConst(unsigned int const& value)
{
    return writeShifted(TMU_RTR_CS_15, TMU_RTR_CS_15_AVG_CONSTANTS[0], value);
}

TEST_STATUS TimeSyncRouter::readDelayAvgConst(unsigned int& value) { return readAvgConst(1, value); }

TEST_STATUS TimeSyncRouter::writeDelayAvgConst(unsigned int const& value)
{
    return writeShifted(TMU_RTR_CS_15, TMU_RTR_CS_15_AVG_CONSTANTS[1], value);
}

TEST_STATUS TimeSyncRouter::readOffsetAvgConst(unsigned int& value) { return readAvgConst(2, value); }

TEST_STATUS TimeSyncRouter::writeOffsetAvgConst(unsigned int const& value)
{
    return writeShifted(TMU_RTR_CS_15, TMU_RTR_CS_15_AVG_CONSTANTS[2], value);
}

TEST_STATUS TimeSyncRouter::readErrorAvgConst(unsigned int& value) { return readAvgConst(3, value); }

TEST_STATUS TimeSyncRouter::writeErrorAvgConst(unsigned int const& value)
{
    return writeShifted(TMU_RTR_CS_15, TMU_RTR_CS_15_AVG_CONSTANTS[3], value);
}

TEST_STATUS TimeSyncRouter::writeAllFilters(unsigned int const& freq, unsigned int const& delay,
                                            unsigned int const& offset, unsigned int const& error)
{
    const std::uint32_t value = freq | delay << TMU_RTR_CS_15_AVG_CONSTANTS[1].shift |
                                offset << TMU_RTR_CS_15_AVG_CONSTANTS[2].shift |
                                error << TMU_RTR_CS_15_AVG_CONSTANTS[3].shift;
    return write(TMU_RTR_CS_15, value, kAllFiltersMask);
}

std::uint8_t TimeSyncRouter::readDeltaAvgConst()
{
    return static_cast<std::uint8_t>(TMU_RTR_CS_18_DELTA_AVG_CONST.Get(read(TMU_RTR_CS_18)));
}

TEST_STATUS TimeSyncRouter::writeDeltaAvgConst(unsigned char const& value)
{
    return writeShifted(TMU_RTR_CS_18, TMU_RTR_CS_18_DELTA_AVG_CONST, value);
}

TEST_STATUS TimeSyncRouter::readAllTMUCapabilityRegisters(TMU_CAP_STATISTICS_REGISTERS& sample)
{
    readTimeOffsetFromHR(sample.timeOffsetFromHR);
    readTimeOffsetFromDFP(sample.timeOffsetFromDFP);
    readFreqOffsetFromHR(sample.freqOffsetFromHR);
    readFreqOffsetFromDFP(sample.freqOffsetFromDFP);
    readPropagationDelay(sample.propagationDelay);
    readComputationTimestamp(sample.computationTimestamp);
    return 0;
}

TEST_STATUS TimeSyncRouter::readIDMTMUCapabilityRegisters(TMU_CAP_STATISTICS_REGISTERS& sample)
{
    return readInterDomainComputationTimestamp(sample.interDomainComputationTimestamp) |
           readTimeOffsetFromInterDomainHR(sample.timeOffsetFromInterDomainHR) |
           readFreqOffsetFromInterDomainHR(sample.freqOffsetFromInterDomainHR);
}
