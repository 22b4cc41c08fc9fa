#pragma once
// One adapter of a router: its adapter configuration space (ADP_CS_n and its
// capabilities: lane, TMU and USB4 port for lane adapters, the protocol
// adapter capability for the others), its path configuration space and its
// counters. A lane adapter reports the state, width and speed of its link.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/CounterSets.h"
#include "benchsim/fabric/Path.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class DpPort;
extern const FaultSwitch kLaneSmallHopIds;
extern const FaultSwitch kPathEntriesMissing;
extern const FaultSwitch kDpOutBit8WriteBreaksReads;
extern const FaultSwitch kDpOutWrite10hUnanswered;
extern const FaultSwitch kTotalChangesAsymmetric;
extern const FaultSwitch kLaneTbt3BuffersDiffer;
extern const FaultSwitch kDpCapabilityMisplaced;
extern const FaultSwitch kDpVsec1Present;
extern const FaultSwitch kPluggedNotSet;
extern const FaultSwitch kPluggedWhenDisabled;

class Link;
class Router;
class SidebandPort;
struct ProtocolAdapterSpec;

// Why a router refuses a request: the error notification and its event info.
struct AccessError {
    EventCode code;
    std::uint8_t info;
};
using AccessResult = std::optional<AccessError>;

class Adapter
{
public:
    // `lane`: 0 or 1 for a lane adapter, unused otherwise.
    Adapter(Router& router, std::uint8_t number, regs::AdapterType type, unsigned lane = 0);
    // A DP IN or DP OUT adapter: its DP capability and connector as the spec gives them.
    void attachDp(const ProtocolAdapterSpec& spec);
    ~Adapter();

    Router& router() const noexcept { return m_Router; }
    std::uint8_t number() const noexcept { return m_Number; }
    regs::AdapterType type() const noexcept { return m_Type; }
    bool isLane() const noexcept { return m_Type == regs::AdapterType::Lane; }
    unsigned lane() const noexcept { return m_Lane; }
    Link* link() const noexcept { return m_Link; }
    void setLink(Link* link) noexcept { m_Link = link; }
    // The port's sideband channel: lane 0 adapters, which hold the USB4 port capability.
    SidebandPort* sideband() const noexcept { return m_Sideband.get(); }
    // The DP side of a DP IN or DP OUT adapter; null for the others.
    DpPort* dp() const noexcept { return m_Dp.get(); }

    void powerOn(bool locked, Clock::time_point now);
    // A downstream lane adapter whose link went down: the fields software set up for that link
    // take their reset values (Link Credits Allocated, the inter-domain and uni-directional TMU
    // bits, the CLx enables, Lane Bonding and Target Link Width).
    void reloadLinkFields();
    // The link fields' values, and putting them back (a router that keeps them over a power-on).
    std::vector<std::uint32_t> linkFields() const;
    void restoreLinkFields(const std::vector<std::uint32_t>& values);
    bool locked() const;
    // Sets Lock: the port's link went down.
    void lock();
    // A control packet entered the adapter: counted, before it is served, in the
    // counter set its Path 0 entry names while that entry's Counter Enable is set.
    void countControlPacket(Clock::time_point now);
    // A data frame entered through a path entry: counted, while the entry's Counter
    // Enable is set, in its Counter ID's set (one packet, or its payload bytes while
    // byte counting is on); a frame dropped there counts as dropped too.
    void countFrame(const PathEntry& entry, std::size_t payloadBytes);
    void countDroppedFrame(const PathEntry& entry);
    // The router's TimeOffsetFromHR Low was read: locked received counts show what they hold now.
    void uploadCounters() { m_Counters.upload(); }
    // The plug state its last hot plug event reported (ADP_CS_4 Plugged).
    bool plugged() const noexcept { return m_Plugged; }
    void setPlugged(bool plugged) noexcept { m_Plugged = plugged; }
    bool laneDisabled() const;
    // ADP_CS_4 Plugged as read at `now`.
    bool pluggedBit(Clock::time_point now) const;
    // ADP_CS_4 as read: Total Buffers as stored, both lanes' on a bonded link's lane 0 adapter and none on
    // its lane 1 adapter (asymmetric widths change nothing), but under its planted fault.
    std::uint32_t totalBuffersRead(std::uint32_t stored, Clock::time_point now) const;
    // An adapter configuration space dword as software last wrote it.
    std::uint32_t stored(std::uint16_t offset) const { return m_Space.value(offset); }
    // Puts back the bits under `mask` of a dword that a reset kept.
    void keep(std::uint16_t offset, std::uint32_t value, std::uint32_t mask)
    {
        m_Space.set(offset, (m_Space.value(offset) & ~mask) | (value & mask));
    }
    // A dword's power-on value, as a test chose it.
    void setPowerOnValue(std::uint16_t offset, std::uint32_t value) { m_Space.setReset(offset, value); }
    // A dword set as the adapter's own hardware sets it (counters the bench does not compute); false past its end.
    bool setRegister(std::uint32_t offset, std::uint32_t value)
    {
        if (offset >= m_Space.size())
            return false;
        m_Space.set(offset, value);
        return true;
    }
    // The path entry of an input HopID; nothing past Max Input HopID.
    std::optional<PathEntry> pathEntry(std::uint32_t hopId, Clock::time_point now) const
    {
        return m_Paths->entry(hopId, now);
    }
    bool pathTornDown(std::uint32_t hopId) const { return m_Paths && m_Paths->tornDown(hopId); }
    bool pathWriteClearsValid(std::uint16_t address, std::span<const std::uint32_t> data) const
    {
        return m_Paths && m_Paths->clearsValid(address, data);
    }
    // The entry of `hopId` takes one more packet: how many since its path was set up.
    unsigned countForwarded(std::uint32_t hopId) { return m_Paths->countForwarded(hopId); }
    // One more tunnelled packet came in by this adapter: how many came before it.
    std::uint64_t countTunnelledIn() { return m_TunnelledIn++; }

    // The router detected a logical layer error (a LANE_ADP_CS_2 error bit) on
    // this lane adapter's lane: recorded when the router reports that error,
    // raising ERR_LINK when its enable bit is set.
    void laneErrorDetected(std::uint32_t error, Clock::time_point now);
    // RS-FEC blocks with correctable errors arrived: corrected, nothing recorded.
    void correctableRsFecErrorsReceived(Clock::time_point now);
    // A packet with a damaged header arrived: a single-bit error is corrected;
    // any other drops the packet, sets HEC Error, counts it in ADP_CS_6 and
    // raises ERR_HEC when HEC Error Enable is set. True when the packet goes on.
    bool headerErrorReceived(bool singleBit, Clock::time_point now);
    // A packet arrived whose transport layer header has reserved bits set: they are ignored. True
    // when the packet goes on.
    bool reservedHeaderBitsReceived() const;
    // A tunnelled packet arrived that its link partner sent without a credit: it is dropped, sets
    // Flow Control Error and raises ERR_FC when Flow Control Error Enable is set. True when the
    // packet goes on.
    bool flowControlErrorReceived(Clock::time_point now);
    // Credit grant records or credit sync packets with ECC errors arrived: single-bit errors are
    // corrected, each uncorrectable one drops its record or packet and counts in ADP_CS_8.
    void eccErrorsReceived(bool singleBit, unsigned count);

    AccessResult read(Space space, std::uint16_t address, std::uint8_t count, std::vector<std::uint32_t>& out,
                      Clock::time_point now);
    AccessResult write(Space space, std::uint16_t address, std::span<const std::uint32_t> data,
                       Clock::time_point now);

    void describe(std::ostream& out) const;

    // An adapter of a TBT3-compatible device router; its DP OUT adapter.
    bool tbt3Device() const;
    bool tbt3DpOut() const;
    // Where the protocol adapter capability lies.
    std::uint16_t protocolCapability() const;

private:
    void layOut();
    // ADP_PCIE_CS_0 as read: the stored dword with the tunnel's LTSSM state and RST.
    std::uint32_t pcieState(std::uint32_t stored, Clock::time_point now) const;
    void raiseError(EventCode code, Clock::time_point now);
    // Under router.path.entries_missing or router.path.space_short, whether a read through `lastDword`
    // reaches a missing entry.
    bool pathEntriesMissing(std::uint32_t lastDword) const;
    // Whether an access reaches its ADP_DP_CS_3.
    bool touchesDpCs3(std::uint32_t address, std::uint32_t count) const;
    // The access reaches the TMU capability of a lane adapter.
    bool touchesTmu(std::uint32_t address, std::uint32_t count) const;
    // The counter set a path entry names when it counts.
    std::optional<std::uint32_t> countingSet(const PathEntry& entry) const;

    Router& m_Router;
    const std::uint8_t m_Number;
    const regs::AdapterType m_Type;
    const unsigned m_Lane;
    Link* m_Link = nullptr;
    ConfigSpace m_Space;
    std::optional<PathTable> m_Paths;
    CounterSets m_Counters;
    bool m_HasPortCapability = false;
    bool m_Plugged = false;
    // Under router.dp_out.bit8_write_breaks_reads, after a write that changed bit 8.
    bool m_DpCs3Broken = false;
    std::unique_ptr<SidebandPort> m_Sideband;
    std::unique_ptr<DpPort> m_Dp;
    std::uint64_t m_TunnelledIn = 0;
};

} // namespace fabric
