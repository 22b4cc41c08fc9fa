#include "fabrictests/timesync/TimeSyncPort.h"

#include "internal/TimeSyncLog.h"
#include "internal/TmuCapability.h"
#include "internal/TmuCapabilityFields.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

using namespace tmuregs;

TimeSyncPort::TimeSyncPort(TimeSyncRouter& router, TimeSync::PortType type, std::uint8_t adapter)
    : m_router(router), m_adapterNumber(adapter), m_portType(type), m_name(m_names.m_portTypeNames[type]),
      m_capabilityOffset(0)
{
    TmuLog().Info("\n----- Start of TMU Port Initialization ------\n\n");
    CUIUpdate::DoUpdate(true);
    initTMUADPCapabilityOffset();
    TmuLog().Info("\n----- End of TMU Port Initialization ------\n\n");
    CUIUpdate::DoUpdate(true);
}

TEST_STATUS TimeSyncPort::initTMUADPCapabilityOffset()
{
    unsigned int cs1 = 0;
    const TEST_STATUS status = HALReadDwordFromUSB4ConfigurationSpace(
        m_router.m_routeText, m_adapterNumber, kAdapterSpace, CS_1, &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    TmuLog().Info("Looking for TMU ADP capability on %s...", m_name.get());
    const std::optional<std::uint8_t> offset =
        TmuCapabilityOffset(m_router.m_routeText, m_adapterNumber, kAdapterSpace, cs1);
    if (!offset)
        throw ZelRunTimeException("TMU ADP capability not found", TEST_STATUS_ABORT);
    TmuLog().Info("Verified port has TMU capability.");
    m_capabilityOffset = *offset;
    TmuLog().Info("TMU ADP Capability Offset: %#10x", unsigned(m_capabilityOffset));
    return status;
}

std::uint32_t TimeSyncPort::read(unsigned short dword, TEST_STATUS* status)
{
    unsigned int value = 0;
    const TEST_STATUS result = HALReadDwordFromUSB4ConfigurationSpace(
        m_router.m_routeText, m_adapterNumber, kAdapterSpace, static_cast<unsigned short>(m_capabilityOffset + dword),
        &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    if (status)
        *status = result;
    return value;
}

TEST_STATUS TimeSyncPort::write(unsigned short dword, std::uint32_t value, std::uint32_t mask)
{
    return HALWriteDwordWithMaskToUSB4ConfigSpace(m_router.m_routeText, m_adapterNumber, kAdapterSpace,
                                                  static_cast<unsigned short>(m_capabilityOffset + dword), value, mask,
                                                  false);
}

TEST_STATUS TimeSyncPort::readBit(unsigned short dword, BitField field, unsigned char& bit)
{
    TEST_STATUS status = 0;
    bit = static_cast<unsigned char>(field.Get(read(dword, &status)));
    return status;
}

TEST_STATUS TimeSyncPort::readUDM(unsigned char& bit) { return readBit(TMU_ADP_CS_3, TMU_ADP_CS_3_UDM, bit); }

TEST_STATUS TimeSyncPort::readIDM(unsigned char& bit)
{
    const TEST_STATUS status = readBit(TMU_ADP_CS_3, TMU_ADP_CS_3_IDTR, bit);
    TmuLog().Info("Inter-Domain Time Responder (IDTR) bit on %s: %d", m_router.m_roleName, int(bit));
    return status;
}

TEST_STATUS TimeSyncPort::readIDS(unsigned char& bit)
{
    const TEST_STATUS status = readBit(TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI, bit);
    TmuLog().Info("Inter-Domain Time Initiator (IDTI) bit on %s: %d", m_router.m_roleName, int(bit));
    return status;
}

TEST_STATUS TimeSyncPort::readDTS(unsigned char& bit)
{
    const TEST_STATUS status = readBit(cmregs::TMU_ADP_CS_6, TMU_ADP_CS_6_DTS, bit);
    TmuLog().Info("Disable Time Sync bit on %s: %d", m_name.get(), int(bit));
    return status;
}

TEST_STATUS TimeSyncPort::readCounts(unsigned short dword, unsigned short& rx, unsigned short& tx)
{
    TEST_STATUS status = 0;
    const std::uint32_t counts = read(dword, &status);
    rx = static_cast<unsigned short>(TMU_ADP_COUNT_RECEIVED.Get(counts));
    tx = static_cast<unsigned short>(TMU_ADP_COUNT_TRANSMITTED.Get(counts));
    return status;
}

TEST_STATUS TimeSyncPort::readTSNOSCounters(unsigned short& rx, unsigned short& tx)
{
    return readCounts(TMU_ADP_CS_4, rx, tx);
}

TEST_STATUS TimeSyncPort::readPacketCounters(unsigned short& rx, unsigned short& tx)
{
    return readCounts(TMU_ADP_CS_5, rx, tx);
}

TEST_STATUS TimeSyncPort::readDirSwitchN(unsigned char& value) { return readBit(TMU_ADP_CS_9, TMU_ADP_CS_9_DIRSWITCH_N, value); }

std::uint16_t TimeSyncPort::readReplenishTimeout()
{
    return static_cast<std::uint16_t>(TMU_ADP_CS_8_REPLENISH_TIMEOUT.Get(read(TMU_ADP_CS_8)));
}

std::uint16_t TimeSyncPort::readReplenishThreshold()
{
    return static_cast<std::uint16_t>(TMU_ADP_CS_8_REPLENISH_THRESHOLD.Get(read(TMU_ADP_CS_8)));
}

std::uint8_t TimeSyncPort::readReplenishN() { return static_cast<std::uint8_t>(TMU_ADP_CS_9_REPLENISH_N.Get(read(TMU_ADP_CS_9))); }

TimeSync::DirectionMode TimeSyncPort::getDirectionMode()
{
    unsigned char udm = 0;
    readUDM(udm);
    return udm != 0 ? TimeSync::UNI_DIRECTIONAL : TimeSync::BI_DIRECTIONAL;
}

TEST_STATUS TimeSyncPort::writeRoleBit(unsigned short dword, BitField field, unsigned char value, char const* format)
{
    TmuLog().Info(format, m_router.m_roleName, int(value));
    return write(dword, field.Set(read(dword), value & 1u), field.Mask());
}

TEST_STATUS TimeSyncPort::writeUDM(const unsigned char& value)
{
    return writeRoleBit(TMU_ADP_CS_3, TMU_ADP_CS_3_UDM, value, "Setting Uni-Directional Mode (UDM) bit on %s to: %d");
}

TEST_STATUS TimeSyncPort::writeIDM(const unsigned char& value)
{
    return writeRoleBit(TMU_ADP_CS_3, TMU_ADP_CS_3_IDTR, value, "Setting Inter-Domain Time Responder (IDTR) bit on %s to: %d");
}

TEST_STATUS TimeSyncPort::writeIDS(const unsigned char& value)
{
    return writeRoleBit(TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI, value, "Setting Inter-Domain Time Initiator (IDTI) bit on %s to: %d");
}

TEST_STATUS TimeSyncPort::writeDTS(const unsigned char& value)
{
    const std::uint32_t current = read(cmregs::TMU_ADP_CS_6);
    TmuLog().Info("Writing Disable Time Sync bit on %s: %d", m_name.get(), int(value));
    return write(cmregs::TMU_ADP_CS_6, TMU_ADP_CS_6_DTS.Set(current, value & 1u), TMU_ADP_CS_6_DTS.Mask());
}

TEST_STATUS TimeSyncPort::writeNamedField(unsigned short dword, BitField field, char const* what, unsigned value)
{
    const std::uint32_t current = read(dword);
    TmuLog().Info("Writing %s on %s: %u", what, m_name.get(), value);
    return write(dword, field.Set(current, value), field.Mask());
}

TEST_STATUS TimeSyncPort::writeReplenishTimeout(const unsigned short& value)
{
    return writeNamedField(TMU_ADP_CS_8, TMU_ADP_CS_8_REPLENISH_TIMEOUT, "Replenish Timeout", value);
}

TEST_STATUS TimeSyncPort::writeReplenishThreshold(const unsigned short& value)
{
    return writeNamedField(TMU_ADP_CS_8, TMU_ADP_CS_8_REPLENISH_THRESHOLD, "Replenish Threshold", value);
}

TEST_STATUS TimeSyncPort::writeReplenishN(const unsigned char& value)
{
    return writeNamedField(TMU_ADP_CS_9, TMU_ADP_CS_9_REPLENISH_N, "ReplenishN", value);
}

TEST_STATUS TimeSyncPort::writeDirSwitchN(const unsigned char& value)
{
    TmuLog().Info("Writing %s on %s: %u", "DirSwitchN", m_name.get(), unsigned(value));
    return write(TMU_ADP_CS_9, std::uint32_t(value) << TMU_ADP_CS_9_DIRSWITCH_N.shift, TMU_ADP_CS_9_DIRSWITCH_N.Mask());
}

TEST_STATUS TimeSyncPort::writeAdapterTimeSyncInterval(const unsigned short& value)
{
    const std::uint32_t current = read(TMU_ADP_CS_9);
    TmuLog().Info("Writing Adapter Time Sync Interval on %s: %d", m_name.get(), int(value));
    return write(TMU_ADP_CS_9, TMU_ADP_CS_9_ADAPTER_TS_INTERVAL.Set(current, value), kWholeDword);
}

TEST_STATUS TimeSyncPort::writeEnableEnhancedUniDirectionalMode(const bool& enable)
{
    const std::uint32_t current = read(TMU_ADP_CS_8);
    TmuLog().Info("Writing Enable Enhanced Uni-Directional Mode (EUDM) on %s: %d", m_name.get(), int(enable));
    return write(TMU_ADP_CS_8, TMU_ADP_CS_8_EUDM.Set(current, enable ? 1u : 0u), kWholeDword);
}

TEST_STATUS TimeSyncPort::configureCLxStates(TimeSync::CLxStatesMode mode, bool* supported, bool pms)
{
    if (mode == TimeSync::CLX_UNTOUCHED)
        return 0;
    if (supported == nullptr)
        throw ZelRunTimeException(
            "\nERROR: TimeSyncPort::configureCLxStates() received a null pointer as CLxStatesSupported argument!",
            TEST_STATUS_ABORT);
    Router& router = *m_router.m_router;
    SetupAdapter::CLxStates states{};
    router.getSupportedCLxStates(m_adapterNumber, &states);
    if (mode == TimeSync::CLX_ENABLED) {
        if (!states.cl0s && !states.cl1) {
            TmuLog().Info("\nBoth CL0s and CL1 are not supported on %s adapter %d. ", m_router.m_roleName,
                          int(m_adapterNumber));
            *supported = false;
            return 0;
        }
        *supported = true;
        TmuLog().Info("Enabling CLx states on %s adapter %d:   CL0s: %d   CL1: %d   CL2: 0  PMS: %d",
                      m_router.m_roleName, int(m_adapterNumber), int(states.cl0s), int(states.cl1), int(pms));
        // CL2 stays off whatever the adapter supports.
        router.setCLxStates(m_adapterNumber, SetupAdapter::CLxStates{states.cl0s, states.cl1, false}, pms);
        return 0;
    }
    *supported = true;
    if (mode == TimeSync::CLX_DISABLED) {
        TmuLog().Info("Disabling CLx states on %s adapter %d.", m_router.m_roleName, int(m_adapterNumber));
        router.setCLxStates(m_adapterNumber, SetupAdapter::CLxStates{false, false, false}, pms);
        return 0;
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                 "\nERROR: TimeSyncPort::configureCLxStates() - Invalid configureCLxStates value (%d)!",
                                 int(mode));
}
