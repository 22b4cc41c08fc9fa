#pragma once
// The DisplayPort equipment on a bench's DP connectors, as the bench file
// gives it: the DP source (DPTX) behind a DP IN adapter, and what is plugged
// into a DP OUT adapter (the DP reference sink, a DP dongle, monitors).

#include <cstdint>
#include <string>

namespace fabric {

// The clock synchronisation the outside test set measures, stated by the bench file: the
// window counts of the first packets and the test set's limit on their spread.
struct DpClockSyncSpec {
    unsigned maxWindowCount = 20;
    unsigned minWindowCount = 19;
    unsigned windowCountDiffPassCriteria = 2;
    unsigned minClockSyncRequired = 100;
};

// The DPTX behind a DP IN adapter ("source"): attached at power-on, the bandwidth its stream
// needs, whether it takes part in bandwidth allocation, its DPCD identity.
struct DpSourceSpec {
    bool attached = true;
    double bandwidthGbps = 10.0;
    bool allocation = true;
    DpClockSyncSpec clockSync;
};

enum class DpSinkKind : std::uint8_t {
    None,
    ReferenceSink, // the DP reference sink: a display of its own, MST capable
    Dongle,        // a DP dongle: its sink count is the monitors plugged into it
};

// What is plugged into a DP OUT adapter at power-on ("sink").
struct DpSinkSpec {
    DpSinkKind kind = DpSinkKind::None;
    // A multi-function dongle carries DP on two lanes only.
    bool multiFunction = false;
    unsigned monitors = 0;
};

// The equipment of a DP connector as the operator leaves it: which sink, its monitors, HPD.
struct DpConnector {
    DpSinkSpec sink;
    bool hpdOff = false; // the operator has pulled HPD low
    bool sourceAttached = false;

    bool hpd() const { return sink.kind != DpSinkKind::None && !hpdOff; }
    // The displays behind the connector: the reference sink counts as one unless it has monitors.
    unsigned sinkCount() const
    {
        if (sink.kind == DpSinkKind::ReferenceSink)
            return sink.monitors > 0 ? sink.monitors : 1;
        return sink.kind == DpSinkKind::Dongle ? sink.monitors : 0;
    }
    std::string describe() const;
};

} // namespace fabric
