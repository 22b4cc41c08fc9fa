#include "fabrictests/timesync/TimeSyncRouter.h"

#include "internal/TimeSyncLog.h"
#include "internal/TmuRegisters.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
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

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTwoTo64 = kTwoTo32 * kTwoTo32;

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
    ConfigurationSpaceAccess access;
    const auto& capabilities = access.getCapabilities(m_routeText, kRouterAdapter, kRouterSpace,
                                                      static_cast<unsigned short>(kFirstCapability.Get(cs1)));
    const std::optional<std::uint32_t> index = access.getTMUCapabilityIndex();
    if (!index)
        throw ZelRunTimeException("TMU capability not found", TEST_STATUS_ABORT);
    TmuLog().Info("Verified Router has TMU capability.");
    m_tmuCapOffset = static_cast<std::uint8_t>(capabilities[*index].offset);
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

double TimeSyncRouter::read64(unsigned short low, TEST_STATUS& status)
{
    const std::uint64_t first = read(low);
    const std::uint64_t second = read(static_cast<unsigned short>(low + 1), &status);
    return static_cast<double>((second << 32) | first);
}

double TimeSyncRouter::read80(unsigned short low, TEST_STATUS& status)
{
    const std::uint64_t first = read(low);
    const std::uint64_t middle = read(static_cast<unsigned short>(low + 1));
    const std::uint32_t high = read(static_cast<unsigned short>(low + 2), &status);
    return static_cast<double>((middle << 32) | first) + double(kTimeHigh.Get(high)) * kTwoTo64;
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
    value = static_cast<unsigned char>(kUCAP.Get(read(TMU_RTR_CS_0, &status)));
    TmuLog().Info("Uni-Directional Capability bit on %s: %d", m_roleName, int(value));
    return status;
}

TEST_STATUS TimeSyncRouter::readIDE(unsigned char& value)
{
    TEST_STATUS status = 0;
    value = static_cast<unsigned char>(kIDE.Get(read(TMU_RTR_CS_0, &status)));
    TmuLog().Info("Inter-Domain Enable (IDE) bit on %s: %d", m_roleName, int(value));
    return status;
}

TEST_STATUS TimeSyncRouter::writeIDE(unsigned char const& value)
{
    TmuLog().Info("Setting Inter-Domain Enable (IDE) bit on %s to: %d", m_roleName, int(value));
    return writeField(TMU_RTR_CS_0, kIDE, value & 1u);
}

TEST_STATUS TimeSyncRouter::readTSNS(bool& value)
{
    TEST_STATUS status = 0;
    value = kTSNS.Get(read(TMU_RTR_CS_0, &status)) != 0;
    return status;
}

TEST_STATUS TimeSyncRouter::setTimeDisruption(unsigned char const& value)
{
    return writeField(TMU_RTR_CS_0, kTimeDisruption, value & 1u);
}

TEST_STATUS TimeSyncRouter::readFreqMeasWindow(unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_0, kFreqMeasWindow, value, "FreqMeasWindow on %s: %d [us]");
}

TEST_STATUS TimeSyncRouter::writeFreqMeasWindow(unsigned int const& value)
{
    return write(TMU_RTR_CS_0, value << kFreqMeasWindow.shift, kFreqMeasWindow.Mask());
}

TEST_STATUS TimeSyncRouter::readTSPacketInterval(unsigned short& value)
{
    TEST_STATUS status = 0;
    value = static_cast<unsigned short>(kTSPacketInterval.Get(read(TMU_RTR_CS_3, &status)));
    TmuLog().Info("TS Packet Interval on %s: %d [us]", m_roleName, int(value));
    return status;
}

TEST_STATUS TimeSyncRouter::writeTSPacketInterval(TimeSync::TSPacketIntervalMode const& interval)
{
    setTimeDisruption(1);
    TmuLog().Info("Setting TS Packet Interval on %s: %d [us]", m_roleName, int(interval));
    const TEST_STATUS status =
        write(TMU_RTR_CS_3, std::uint32_t(interval) << kTSPacketInterval.shift, kTSPacketInterval.Mask());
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
    value = static_cast<double>((std::uint64_t(time[1]) << 32) | time[0]) + double(kTimeHigh.Get(time[2])) * kTwoTo64;
    return 0;
}

TEST_STATUS TimeSyncRouter::readTimeOffsetFromHR(double& value)
{
    TEST_STATUS status = 0;
    value = read64(TMU_RTR_CS_4, status);
    return status;
}

TEST_STATUS TimeSyncRouter::readTimeOffsetFromDFP(double& value)
{
    TEST_STATUS status = 0;
    value = read64(TMU_RTR_CS_6, status);
    return status;
}

TEST_STATUS TimeSyncRouter::readFreqOffsetFromHR(double& value)
{
    TEST_STATUS status = 0;
    value = read(TMU_RTR_CS_8, &status);
    return status;
}

TEST_STATUS TimeSyncRouter::readFreqOffsetFromDFP(double& value)
{
    TEST_STATUS status = 0;
    value = read(TMU_RTR_CS_9, &status);
    return status;
}

TEST_STATUS TimeSyncRouter::readPropagationDelay(double& value)
{
    TEST_STATUS status = 0;
    value = read64(TMU_RTR_CS_10, status);
    return status;
}

TEST_STATUS TimeSyncRouter::readComputationTimestamp(double& value)
{
    TEST_STATUS status = 0;
    value = read80(TMU_RTR_CS_12, status);
    return status;
}

TEST_STATUS TimeSyncRouter::readInterDomainComputationTimestamp(double& value)
{
    TEST_STATUS status = 0;
    value = read80(TMU_RTR_CS_16, status);
    return status;
}

TEST_STATUS TimeSyncRouter::readTimeOffsetFromInterDomainHR(double& value)
{
    TEST_STATUS status = 0;
    value = read64(TMU_RTR_CS_19, status);
    return status;
}

TEST_STATUS TimeSyncRouter::readFreqOffsetFromInterDomainHR(double& value)
{
    TEST_STATUS status = 0;
    value = read(TMU_RTR_CS_21, &status);
    return status;
}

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

TEST_STATUS TimeSyncRouter::readFreqAvgConst(unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_15, kFreqAvgConst, value, "FreqAvgConst on %s: %d [us]");
}

TEST_STATUS TimeSyncRouter::writeFreqAvgConst(unsigned int const& value)
{
    return write(TMU_RTR_CS_15, value << kFreqAvgConst.shift, kFreqAvgConst.Mask());
}

TEST_STATUS TimeSyncRouter::readDelayAvgConst(unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_15, kDelayAvgConst, value, "DelayAvgConst on %s: %d [us]");
}

TEST_STATUS TimeSyncRouter::writeDelayAvgConst(unsigned int const& value)
{
    return write(TMU_RTR_CS_15, value << kDelayAvgConst.shift, kDelayAvgConst.Mask());
}

TEST_STATUS TimeSyncRouter::readOffsetAvgConst(unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_15, kOffsetAvgConst, value, "OffsetAvgConst on %s: %d [us]");
}

TEST_STATUS TimeSyncRouter::writeOffsetAvgConst(unsigned int const& value)
{
    return write(TMU_RTR_CS_15, value << kOffsetAvgConst.shift, kOffsetAvgConst.Mask());
}

TEST_STATUS TimeSyncRouter::readErrorAvgConst(unsigned int& value)
{
    return readLoggedField(TMU_RTR_CS_15, kErrorAvgConst, value, "ErrorAvgConst on %s: %d [us]");
}

TEST_STATUS TimeSyncRouter::writeErrorAvgConst(unsigned int const& value)
{
    return write(TMU_RTR_CS_15, value << kErrorAvgConst.shift, kErrorAvgConst.Mask());
}

TEST_STATUS TimeSyncRouter::writeAllFilters(unsigned int const& freq, unsigned int const& delay,
                                            unsigned int const& offset, unsigned int const& error)
{
    const std::uint32_t value = freq | delay << kDelayAvgConst.shift | offset << kOffsetAvgConst.shift |
                                error << kErrorAvgConst.shift;
    return write(TMU_RTR_CS_15, value, kAllFiltersMask);
}

std::uint8_t TimeSyncRouter::readDeltaAvgConst()
{
    return static_cast<std::uint8_t>(kDeltaAvgConst.Get(read(TMU_RTR_CS_18)));
}

TEST_STATUS TimeSyncRouter::writeDeltaAvgConst(unsigned char const& value)
{
    return write(TMU_RTR_CS_18, std::uint32_t(value) << kDeltaAvgConst.shift, kDeltaAvgConst.Mask());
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
