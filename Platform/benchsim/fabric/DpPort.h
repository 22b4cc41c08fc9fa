#pragma once
// The DP side of a DP IN or DP OUT adapter: its DP adapter configuration
// capability and what is plugged into its DP connector.
//
// The capability comes out of reset with ID 4, Video HopID 9 and AUX HopIDs
// 8; DP_LOCAL_CAP is the bench file's (read-only; a DP OUT announces two
// lanes while a multi-function dongle is on it); DP_REMOTE_CAP keeps what
// software writes into its fields; DP_COMMON_CAP is computed once the DPRX
// capabilities are read (DpTunnels). A DP OUT adapter clears CMHS a while
// after software sets it, shows its sink's HPD and reports Plugged as its
// hot plug events go; a DP IN adapter shows the HPD the tunnel brings and
// takes HPD Output Clear and Set. Clearing AE and VE both returns an adapter
// to its reset values (the Present state). The DPTX behind a DP IN adapter
// sets DPME once CMMS is written and asks for bandwidth within Estimated BW
// (Requested BW, DPTX Req, a DP_BW notification) when its stream starts,
// when the estimate changes and when a grant falls short; the adapter clears
// DPTX Req when CM Ack is set.
#include <chrono>
#include <cstdint>
#include <optional>

#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/DpEquipment.h"
#include "benchsim/fabric/FabricSpec.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;
class Fabric;

extern const FaultSwitch kDpCmhsStuck;
extern const FaultSwitch kDpRemoteCapDropped;
extern const FaultSwitch kDpEnableKept;
extern const FaultSwitch kDpPluggedNotReported;
extern const FaultSwitch kDpStatusLanesNotReported;
extern const FaultSwitch kDpNoPlugEvent;
extern const FaultSwitch kDpMfdpLanesNotReduced;
extern const FaultSwitch kDpSwliIgnored;
extern const FaultSwitch kDpBwNoNotification;
extern const FaultSwitch kDpBwWrongEventInfo;
extern const FaultSwitch kDpBwDptxReqStuck;
extern const FaultSwitch kDpBwOverconsumes;

class DpPort
{
public:
    DpPort(Adapter& adapter, ConfigSpace& space, const ProtocolAdapterSpec& spec);

    Adapter& adapter() const noexcept { return m_Adapter; }
    bool dpIn() const noexcept { return m_DpIn; }
    // Where the adapter's DP capability starts.
    std::uint16_t capability() const noexcept { return m_Cap; }
    // Its length in dwords.
    std::uint16_t dwords() const noexcept { return m_Dwords; }
    Fabric& fabric() const;
    bool fault(const FaultSwitch& fault) const;
    // "DP IN adapter 6 of Host", for the event log.
    std::string name() const;

    void powerOn(Clock::time_point now);
    // A dword of the adapter space as a read finds it (`address` absolute, `stored` as kept).
    std::uint32_t read(std::uint16_t address, std::uint32_t stored, Clock::time_point now) const;
    // After software wrote `address`; `old` is what it held before.
    void written(std::uint16_t address, std::uint32_t old, Clock::time_point now);

    // The connector, as the operator changes it. `now` is when the change happened.
    const DpConnector& connector() const noexcept { return m_Connector; }
    void setConnector(const DpConnector& connector, Clock::time_point now);
    const DpSourceSpec& source() const noexcept { return m_Spec.source; }

    // Register values the tunnel model reads and sets.
    std::uint32_t reg(std::uint16_t index) const;
    std::uint32_t localCap() const;
    bool enabled(std::uint32_t bits) const;
    void setCommonCap(std::optional<std::uint32_t> common) { m_CommonCap = common; }
    void setLinkStatus(std::uint32_t lanes, std::uint32_t rateCode);
    bool uhbrCapable() const;

    // DP OUT: hot plug events follow the sink.
    void reportPlug(Clock::time_point now);
    void reportUnplug(Clock::time_point now);
    Clock::time_point hpdSince() const noexcept { return m_HpdSince; }

    // DP IN: the HPD the adapter drives to its DPTX, and whether its SW Link Init holds the main
    // path back at `now`.
    bool hpdOutput() const noexcept { return !m_HpdOutputCleared; }
    bool swLinkInit(Clock::time_point now) const;
    // The tunnel the adapter is part of (DpTunnels).
    DpPort* partner() const noexcept { return m_Partner; }
    void setPartner(DpPort* partner) noexcept { m_Partner = partner; }
    bool readDone() const noexcept { return m_ReadDone; }
    void setReadDone(bool done) noexcept { m_ReadDone = done; }
    // The tunnel wants the link trained again (SW Link Init, HPD output).
    bool retrainAsked() const noexcept { return m_Retrain; }
    void setRetrain(bool retrain) noexcept { m_Retrain = retrain; }

    // DPTX: the bandwidth the stream may use now (Gbps); its request, asked at `when` once the
    // link is trained and asked again while no CM Ack answers it (followDptx).
    double streamGbps(double linkCapacityGbps) const;
    void requestBandwidthAt(Clock::time_point when) { m_DptxRequestAt = when; }
    void followDptx(Clock::time_point now);

private:
    void layOut(unsigned version);
    void toPresentState(Clock::time_point now);
    void dptxWritten(std::uint32_t old, Clock::time_point now);
    void requestBandwidth(Clock::time_point now);
    void sendDpBwNotification(Clock::time_point now);
    double granularityGbps() const;
    void note(const std::string& what) const;

    Adapter& m_Adapter;
    ConfigSpace& m_Space;
    const ProtocolAdapterSpec m_Spec;
    const bool m_DpIn;
    std::uint16_t m_Cap = 0;
    std::uint16_t m_Dwords = 0;
    DpConnector m_Connector;
    Clock::time_point m_HpdSince{};
    bool m_ReportedPlugged = false;
    std::optional<Clock::time_point> m_CmhsClearAt;
    bool m_HpdOutputCleared = false;
    std::optional<Clock::time_point> m_SwLinkInitSince; // none: not set by a write since the adapter began
    std::optional<std::uint32_t> m_CommonCap;
    std::uint32_t m_StatusLanes = 0;
    std::uint32_t m_StatusRate = 0;
    DpPort* m_Partner = nullptr;
    bool m_ReadDone = false;
    bool m_Retrain = false;
    std::optional<Clock::time_point> m_DptxRequestAt;
    unsigned m_DptxRetriesLeft = 0;
    bool m_AskedAfterShortGrant = false;
};

} // namespace fabric
