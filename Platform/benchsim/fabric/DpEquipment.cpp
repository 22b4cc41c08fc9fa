/*
 * Puts a connector's state into words, the sink first, then its monitor count and a pulled HPD; an
 * attached source is named only where no sink is there.
 */
#include "benchsim/fabric/DpEquipment.h"

namespace fabric {

std::string DpConnector::describe() const
{
    std::string text;
    switch (sink.kind) {
    case DpSinkKind::None: text = sourceAttached ? "the DP source" : "nothing"; break;
    case DpSinkKind::ReferenceSink: text = "the DP reference sink"; break;
    case DpSinkKind::Dongle: text = sink.multiFunction ? "a multi-function DP dongle" : "a DP dongle"; break;
    }
    if (sink.kind != DpSinkKind::None) {
        text += " with " + std::to_string(sink.monitors) + (sink.monitors == 1 ? " monitor" : " monitors");
        if (hpdOff)
            text += ", HPD low";
    }
    return text;
}

} // namespace fabric
