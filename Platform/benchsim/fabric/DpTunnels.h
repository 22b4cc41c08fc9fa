#pragma once
// DP tunnelled through the fabric. A DP IN adapter is paired with the DP OUT
// adapter its AUX path reaches (AE set on both, the AUX paths valid both
// ways across trained links); the tunnel then brings the sink's HPD to the DP
// IN adapter, the DPTX reads the DPRX capabilities a while after (DPRX
// Capabilities Read Done, DP_COMMON_CAP of both adapters the lowest common
// capability of their local and remote ones, until the tunnel goes), and the
// DP IN adapter tells the DP OUT adapter the sink count (SET_SINK_COUNT; a
// DP OUT adapter told 0 reports an unplug). With the Video path up (VE on
// both), a display behind the sink, the HPD output set and SW Link Init
// clear, the link trains (LTTPR training in USB4 mode when both sides have
// LTTPR, SET_LINK, SET_MFDP, SET_STREAM_MODE) and the main path carries the
// stream: no more than the allocation in bandwidth allocation mode, no more
// than the link otherwise. The DP OUT adapter takes the stream mode to its DP
// link: in MST each monitor behind the sink gets a stream, in SST only one
// does. Everything goes into the event log.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class DpPort;

extern const FaultSwitch kDpReadDoneMissing;
extern const FaultSwitch kDpCommonCapNotLowest;
extern const FaultSwitch kDpCommonCapNotSupportedShared;
extern const FaultSwitch kDpNoUnplugAtSinkCountZero;
extern const FaultSwitch kDpMstDespiteDisabled;
extern const FaultSwitch kDpLttprInTbt3;
extern const FaultSwitch kDpLinkRetrains;
extern const FaultSwitch kDpOutMstStaysSst;

class DpTunnels
{
public:
    explicit DpTunnels(std::vector<DpPort*> ports);

    // Brings every tunnel up to `now`. Runs under the fabric's lock.
    void advance(Clock::time_point now);
    // Logs the bits every stream carried since it last did (the analyzer's record of the main paths).
    void recordTraffic(Clock::time_point now);
    // Some stream reaches a display, and every display behind a sink that gets one shows a stream.
    bool streamVisible() const;
    const std::vector<DpPort*>& ports() const noexcept { return m_Ports; }

private:
    struct Tunnel {
        Clock::time_point auxSince{};
        bool trained = false;
        bool forwarding = false;
        double gbps = 0;
        double capacityGbps = 0;
        Clock::time_point lastTraffic{};
        std::uint32_t laneHopId = 0;
        bool sinkCountSent = false;
        unsigned sinkCount = 0;
        // The lane count and link rate code of the DP IN adapter's last SET_LINK.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> setLinkSent;
        bool mstOut = false; // the DP OUT adapter's DP link carries multiple streams
    };

    DpPort* pairedOut(DpPort& in, Clock::time_point now) const;
    bool videoUp(DpPort& in, DpPort& out, Clock::time_point now, std::uint32_t* laneHopId) const;
    void advance(DpPort& in, Tunnel& tunnel, Clock::time_point now);
    void train(DpPort& in, DpPort& out, Tunnel& tunnel, Clock::time_point now);
    void startStream(DpPort& in, Tunnel& tunnel, Clock::time_point now);
    void stopStream(DpPort& in, Tunnel& tunnel, Clock::time_point now);
    void logTraffic(DpPort& in, Tunnel& tunnel, Clock::time_point now);
    // The DPRX capabilities are no longer read: the sink went, or the tunnel did.
    void dropRead(DpPort& in, Tunnel& tunnel, Clock::time_point now);
    void endTunnel(DpPort& in, Tunnel& tunnel, Clock::time_point now);

    std::vector<DpPort*> m_Ports;
    std::map<DpPort*, Tunnel> m_Tunnels; // by DP IN adapter
};

} // namespace fabric
