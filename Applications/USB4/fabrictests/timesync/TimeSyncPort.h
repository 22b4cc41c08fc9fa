#pragma once
// Typed access to the TMU adapter capability of one lane adapter of a router
// taking part in a time-synchronisation test: its uni-directional, inter-domain
// and disable bits, the enhanced uni-directional parameters and the counters,
// and the adapter's CLx states through its router.
#include "fabrictests/timesync/TimeSync.h"
#include "fabricsvc/common/BitField.h"
#include "groundwork/SafeString.h"

#include <cstdint>

class TimeSyncRouter;

class TimeSyncPort
{
public:
    // Throws ZelRunTimeException "TMU ADP capability not found" for an adapter without one.
    TimeSyncPort(TimeSyncRouter& router, TimeSync::PortType type, std::uint8_t adapter);
    TimeSyncPort(const TimeSyncPort&) = delete;
    TimeSyncPort& operator=(const TimeSyncPort&) = delete;

    TEST_STATUS initTMUADPCapabilityOffset();

    TEST_STATUS readUDM(unsigned char& bit);
    TEST_STATUS readIDM(unsigned char& bit);
    TEST_STATUS readIDS(unsigned char& bit);
    TEST_STATUS readDTS(unsigned char& bit);
    TEST_STATUS readTSNOSCounters(unsigned short& rx, unsigned short& tx);
    TEST_STATUS readPacketCounters(unsigned short& rx, unsigned short& tx);
    TEST_STATUS readDirSwitchN(unsigned char& value);
    std::uint16_t readReplenishTimeout();
    std::uint16_t readReplenishThreshold();
    std::uint8_t readReplenishN();
    TimeSync::DirectionMode getDirectionMode();

    TEST_STATUS writeUDM(const unsigned char& value);
    TEST_STATUS writeIDM(const unsigned char& value);
    TEST_STATUS writeIDS(const unsigned char& value);
    TEST_STATUS writeDTS(const unsigned char& value);
    TEST_STATUS writeReplenishTimeout(const unsigned short& value);
    TEST_STATUS writeReplenishThreshold(const unsigned short& value);
    TEST_STATUS writeReplenishN(const unsigned char& value);
    TEST_STATUS writeDirSwitchN(const unsigned char& value);
    // The dword read just before is written back whole, this field replaced.
    TEST_STATUS writeAdapterTimeSyncInterval(const unsigned short& value);
    TEST_STATUS writeEnableEnhancedUniDirectionalMode(const bool& enable);

    // CLX_UNTOUCHED leaves everything alone; `supported` receives whether the setting could be applied.
    TEST_STATUS configureCLxStates(TimeSync::CLxStatesMode mode, bool* supported, bool pms);

    TimeSyncRouter& m_router;
    TimeSync::Names m_names;
    std::uint8_t m_adapterNumber;
    TimeSync::PortType m_portType;
    CSafeString m_name;
    std::uint8_t m_capabilityOffset;

private:
    std::uint32_t read(unsigned short dword, TEST_STATUS* status = nullptr);
    TEST_STATUS write(unsigned short dword, std::uint32_t value, std::uint32_t mask);
    TEST_STATUS readBit(unsigned short dword, BitField field, unsigned char& bit);
    // A dword of counts: received in its low half, transmitted in its high half.
    TEST_STATUS readCounts(unsigned short dword, unsigned short& rx, unsigned short& tx);
    // A one-bit field: logged, then written under its own mask.
    TEST_STATUS writeRoleBit(unsigned short dword, BitField field, unsigned char value, char const* format);
    // Read, logged, then written under the field's mask.
    TEST_STATUS writeNamedField(unsigned short dword, BitField field, char const* what, unsigned value);
};
