#include "fabricsvc/topology/SwitchRecord.h"

#include "fabricsvc/common/BitField.h"
#include "groundwork/ByteOrder.h"
#include "fabricsvc/texts/USB4Values.h"
#include "topology/internal/SwitchReportLayout.h"
#include "groundwork/DoThrow.h"

#include <array>

namespace {

constexpr std::array<char const*, 4> kLinkTypes{"USB4 LINK", "LOOP LINK", "IM LINK", "PENDING STATUS LINK"};
constexpr std::array<char const*, 2> kLinkModes{"SINGLE MODE", "DUAL MODE"};

void CheckLength(std::size_t length)
{
    if (length < USB4_SWITCH::SWITCH_REPORT_LENGTH)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Switch report of %zu bytes is too short (a switch report has %zu bytes).", length,
                                     USB4_SWITCH::SWITCH_REPORT_LENGTH);
}

} // namespace

bool USB4_SWITCH::SwitchReportValid(unsigned char const* data, std::size_t length)
{
    CheckLength(length);
    return switch_report::Valid.Get(byteorder::GetLe<std::uint32_t>(data + switch_report::kDescriptorOffset)) != 0;
}

std::unique_ptr<USB4_SWITCH> USB4_SWITCH::FromSwitchReport(unsigned char const* data, std::size_t length)
{
    CheckLength(length);
    auto record = std::make_unique<USB4_SWITCH>();
    for (unsigned char hop = 0; hop <= RouteString::MAX_LEVEL_INDEX; ++hop)
        record->routeString.SetAdapterNumber(hop, data[switch_report::kRouteOffset + hop]);
    const std::uint32_t descriptor = byteorder::GetLe<std::uint32_t>(data + switch_report::kDescriptorOffset);
    record->index = std::uint8_t(switch_report::Index.Get(descriptor));
    record->maxPort = std::uint8_t(switch_report::MaxPort.Get(descriptor));
    record->upstreamPort = std::uint8_t(switch_report::UpstreamPort.Get(descriptor));
    record->depth = record->routeString.RouterDepth();
    record->ports = std::make_unique<USB4_SWITCH_PORT[]>(record->maxPort + 1u);
    for (std::size_t i = 0; i <= record->maxPort; ++i) {
        USB4_SWITCH_PORT& port = record->ports[i];
        const std::uint32_t adapter = byteorder::GetLe<std::uint32_t>(data + switch_report::AdapterOffset(i));
        const std::uint32_t link = byteorder::GetLe<std::uint32_t>(data + switch_report::LinkOffset(i));
        port.adapterType = switch_report::AdapterType.Get(adapter);
        port.connectedSwitchIndex = std::uint8_t(switch_report::ConnectedSwitchIndex.Get(adapter));
        port.linkType = switch_report::LinkType.Get(link);
        port.oppositePort = std::uint8_t(switch_report::OppositePort.Get(link));
        port.pcieDownstreamPort = std::uint8_t(switch_report::PcieDownstreamPort.Get(link));
        port.linkFlag15 = std::uint8_t(switch_report::LinkFlag15.Get(link));
        port.linkFlag11 = std::uint8_t(switch_report::LinkFlag11.Get(link));
        port.linkMode = (data[switch_report::LinkModeOffset(i)] & switch_report::kLinkModeBit) != 0 ? 1 : 0;
        if (port.adapterType == ADAPTER_TYPE_LANE) {
            if (record->nullPortsNum == 0)
                record->firstNullPort = std::uint8_t(i);
            ++record->nullPortsNum;
        }
    }
    if (record->nullPortsNum != 0)
        record->connectedSwitches = std::make_unique<USB4_SWITCH*[]>(record->nullPortsNum);
    return record;
}

char const* LinkTypeStr(std::uint32_t linkType)
{
    return linkType < kLinkTypes.size() ? kLinkTypes[linkType] : "UNKNOWN LINK TYPE";
}

char const* LinkModeStr(std::uint32_t linkMode)
{
    return linkMode < kLinkModes.size() ? kLinkModes[linkMode] : "UNKNOWN LINK MODE";
}
