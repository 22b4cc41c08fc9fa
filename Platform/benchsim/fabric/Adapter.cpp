#include "benchsim/fabric/Adapter.h"

#include <algorithm>
#include <ostream>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneStatus.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/SidebandPort.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/Tmu.h"
#include "benchsim/fabric/Usb3Tunnels.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace fabric {

using namespace regs;
using fields::Make;

const FaultSwitch kPluggedNotSet{
    "router.lane.plugged_not_set",
    "A lane adapter's ADP_CS_4 Plugged stays 0 although its hot plug events report it plugged, so the lane "
    "initialisation adapter test logs that Plugged is not set (4.2.1.3.3.6)."};

namespace {

// The TSNOS and time-sync packet counts of a lane adapter's TMU capability.
bool IsTmuCount(const Adapter& adapter, std::uint32_t address)
{
    return adapter.isLane() && (address == model::kAdapterTmuCapability + TMU_ADP_CS_4 ||
                                address == model::kAdapterTmuCapability + TMU_ADP_CS_5);
}

constexpr std::uint16_t kSidebandMailbox = model::kUsb4PortCapability + PORT_CS_1;

// The resources of each kind of adapter: buffers, HopIDs, counter sets.
struct Resources {
    std::uint32_t totalBuffers;
    std::uint32_t nonFlowBuffers;
    std::uint32_t maxHopId;
    std::uint32_t counterSets;
    // Max Output HopID where it differs from Max Input HopID.
    std::uint32_t maxOutputHopId;
};

Resources ResourcesOf(AdapterType type, unsigned lane, const RouterSpec& spec)
{
    if (type == AdapterType::Lane) {
        const std::uint32_t input = spec.laneMaxInputHopId ? spec.laneMaxInputHopId : model::kLaneMaxHopId;
        const std::uint32_t output = spec.laneMaxOutputHopId ? spec.laneMaxOutputHopId : model::kLaneMaxHopId;
        return {model::kLaneTotalBuffers, model::kLaneNonFlowBuffers, input,
                lane == 0 ? model::kCounterSets : 0, output};
    }
    if (type == AdapterType::HostInterface)
        return {model::kHostInterfaceTotalBuffers, 0, model::kHostInterfaceMaxHopId, 0,
                model::kHostInterfaceMaxHopId};
    // A DP adapter's paths start at its Video HopID and AUX HopIDs.
    const bool dp = type == AdapterType::DpIn || type == AdapterType::DpOut;
    const std::uint32_t maxHopId = dp ? std::max(model::kProtocolMaxHopId, DP_VIDEO_HOPID) : model::kProtocolMaxHopId;
    return {model::kProtocolTotalBuffers, 0, maxHopId, model::kCounterSets, maxHopId};
}

// Error bits read once: the read that returns them clears them.
std::uint32_t ReadAndClear(ConfigSpace& space, std::uint32_t offset, std::uint32_t errors)
{
    const std::uint32_t value = space.value(offset);
    space.set(offset, value & ~errors);
    return value;
}

bool IsPcie(AdapterType type)
{
    return type == AdapterType::PcieDown || type == AdapterType::PcieUp;
}

bool IsUsb3(AdapterType type)
{
    return type == AdapterType::Usb3Down || type == AdapterType::Usb3Up;
}

std::uint32_t ReadOnlyStateBits(AdapterType type)
{
    return IsPcie(type) ? ADP_PCIE_CS_0_LTSSM_MASK | ADP_PCIE_CS_0_RST : 0;
}

} // namespace

Adapter::Adapter(Router& router, std::uint8_t number, AdapterType type, unsigned lane)
    : m_Router(router), m_Number(number), m_Type(type), m_Lane(lane)
{
    layOut();
}

Adapter::~Adapter() = default;

void Adapter::layOut()
{
    const Resources resources = ResourcesOf(m_Type, m_Lane, m_Router.spec());
    const unsigned version = m_Router.version();
    m_Space.extend(model::kAdapterBasicDwords);
    m_Space.define(0, kAdapterRegisters);
    m_Space.setReset(ADP_CS_0, Make(ADP_CS_0_VENDOR_ID_MASK, m_Router.spec().vendorId) |
                                   Make(ADP_CS_0_PRODUCT_ID_MASK, m_Router.productId()));
    m_Space.setReset(ADP_CS_2, Make(ADP_CS_2_TYPE_MASK, static_cast<std::uint32_t>(m_Type)));
    m_Space.setReset(ADP_CS_3, Make(ADP_CS_3_ADAPTER_NUMBER_MASK, m_Number) |
                                   (isLane() && m_Router.spec().sharedBuffering ? ADP_CS_3_SBC : 0));
    m_Space.setReset(ADP_CS_4, Make(ADP_CS_4_TOTAL_BUFFERS_MASK, resources.totalBuffers) |
                                   Make(ADP_CS_4_NFC_BUFFERS_MASK, resources.nonFlowBuffers));
    if (isLane())
        m_Space.define(ADP_CS_5, 0, ADP_CS_5_LINK_CREDITS_MASK | ADP_CS_5_DHP | ADP_CS_5_HEE);
    // Link Credits Allocated resets to 0: the connection manager allocates them.
    m_Space.setReset(ADP_CS_5, Make(ADP_CS_5_MAX_INPUT_HOPID_MASK, resources.maxHopId) |
                                   Make(ADP_CS_5_MAX_OUTPUT_HOPID_MASK, resources.maxOutputHopId));
    std::uint32_t firstCapability = 0;
    if (isLane()) {
        firstCapability = model::kLaneCapability;
        m_HasPortCapability = m_Lane == 0;
        m_Space.define(model::kLaneCapability, kLaneRegisters);
        // Only the errors the router reports can be enabled.
        m_Space.define(kLaneErrorsDword, 0, m_Router.spec().laneErrors << LANE_ADP_CS_2_ENABLE_SHIFT);
        m_Space.setReset(kLaneSupportDword, CapabilityHeader(CapabilityId::Lane, model::kAdapterTmuCapability));
        m_Space.setReset(kLaneControlDword, Make(LANE_ADP_CS_1_TARGET_SPEED_MASK, model::kTargetSpeedReset) |
                                                Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X1));
        LayOutAdapterTmu(m_Space, model::kAdapterTmuCapability,
                         m_HasPortCapability ? model::kUsb4PortCapability : 0, version);
        if (m_HasPortCapability) {
            m_Space.define(model::kUsb4PortCapability, kPortRegisters);
            m_Space.setReset(model::kUsb4PortCapability + PORT_CS_0, CapabilityHeader(CapabilityId::Usb4Port, 0));
            m_Sideband = std::make_unique<SidebandPort>(*this);
            m_Space.setReset(kPortControlDword, PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3);
        }
    } else if (const ProtocolAdapterKind* kind = ProtocolKindOf(m_Type)) {
        firstCapability = model::kProtocolCapability;
        const std::uint16_t dwords = version >= 2 ? kind->dwordsV2 : kind->dwordsV1;
        for (std::uint16_t i = 0; i < dwords; ++i)
            m_Space.define(model::kProtocolCapability + i, 0, i == 0 ? ~CAP_HEADER_MASK & ~ReadOnlyStateBits(m_Type) : 0xFFFFFFFF);
        if (IsUsb3(m_Type))
            Usb3Tunnels::LayOut(m_Space, model::kProtocolCapability,
                                m_Router.isHost() && m_Type == AdapterType::Usb3Down);
        m_Space.setReset(model::kProtocolCapability, CapabilityHeader(CapabilityId::Adapter, 0));
    }
    m_Space.setReset(ADP_CS_1, Make(ADP_CS_1_NEXT_CAP_MASK, firstCapability) |
                                   Make(ADP_CS_1_MAX_COUNTER_SETS_MASK, resources.counterSets) |
                                   (resources.counterSets ? ADP_CS_1_COUNTERS_SUPPORTED : 0));
    m_Paths.emplace(resources.maxHopId, model::kPath0Credits);
    m_Counters = ConfigSpace(kCounterSetDwords * resources.counterSets);
    for (std::uint32_t i = 0; i < m_Counters.size(); ++i)
        m_Counters.define(static_cast<std::uint16_t>(i), 0, 0xFFFFFFFF);
}

bool Adapter::touchesTmu(std::uint32_t address, std::uint32_t count) const
{
    const std::uint32_t first = model::kAdapterTmuCapability;
    return isLane() && address < first + AdapterTmuDwords(m_Router.version()) && first < address + count;
}

void Adapter::attachDp(const ProtocolAdapterSpec& spec)
{
    m_Dp = std::make_unique<DpPort>(*this, m_Space, spec);
}

void Adapter::powerOn(bool locked, Clock::time_point now)
{
    m_Space.reset();
    m_Paths->reset();
    m_Counters.reset();
    if (m_Sideband)
        m_Sideband->powerOn();
    m_Plugged = false;
    if (m_Dp)
        m_Dp->powerOn(now);
    if (locked)
        lock();
}

void Adapter::lock()
{
    m_Space.set(ADP_CS_4, m_Space.value(ADP_CS_4) | ADP_CS_4_LOCK);
}

void Adapter::reloadLinkFields()
{
    struct LinkField {
        std::uint16_t dword;
        std::uint32_t mask;
    };
    static constexpr LinkField kLinkFields[] = {
        {ADP_CS_5, ADP_CS_5_LINK_CREDITS_MASK},
        {model::kAdapterTmuCapability + TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI | TMU_ADP_CS_3_UDM},
        {kLaneControlDword, LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE |
                                LANE_ADP_CS_1_LB | LANE_ADP_CS_1_TARGET_WIDTH_MASK},
    };
    if (!isLane())
        return;
    for (const LinkField& field : kLinkFields)
        m_Space.reset(field.dword, field.mask);
}

std::uint32_t Adapter::pcieState(std::uint32_t stored, Clock::time_point now) const
{
    const PcieTunnels& tunnels = m_Router.fabric().pcie();
    return (stored & ~(ADP_PCIE_CS_0_LTSSM_MASK | ADP_PCIE_CS_0_RST)) |
           Make(ADP_PCIE_CS_0_LTSSM_MASK, tunnels.ltssm(*this, now)) |
           (tunnels.resetAsserted(*this, now) ? ADP_PCIE_CS_0_RST : 0);
}

bool Adapter::locked() const
{
    return (m_Space.value(ADP_CS_4) & ADP_CS_4_LOCK) != 0;
}

void Adapter::raiseError(EventCode code, Clock::time_point now)
{
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(code);
    fields.eventInfo = m_Number;
    m_Router.fabric().notify(m_Router, fields, now);
}

void Adapter::laneErrorDetected(std::uint32_t error, Clock::time_point now)
{
    if (!isLane() || (m_Router.spec().laneErrors & error) == 0)
        return;
    const std::uint32_t value = m_Space.value(kLaneErrorsDword);
    m_Space.set(kLaneErrorsDword, value | error);
    if ((value & (error << LANE_ADP_CS_2_ENABLE_SHIFT)) != 0)
        raiseError(EventCode::ERR_LINK, now);
}

void Adapter::headerErrorReceived(bool singleBit, Clock::time_point now)
{
    if (singleBit)
        return;
    m_Space.set(ADP_CS_3, m_Space.value(ADP_CS_3) | ADP_CS_3_HEC_ERROR);
    m_Space.set(ADP_CS_6, m_Space.value(ADP_CS_6) + 1);
    if ((m_Space.value(ADP_CS_5) & ADP_CS_5_HEE) != 0)
        raiseError(EventCode::ERR_HEC, now);
}

bool Adapter::laneDisabled() const
{
    return isLane() && (m_Space.value(kLaneControlDword) & LANE_ADP_CS_1_LD) != 0;
}

AccessResult Adapter::read(Space space, std::uint16_t address, std::uint8_t count, std::vector<std::uint32_t>& out,
                           Clock::time_point now)
{
    const AccessError badAddress{EventCode::ERR_ADDR, m_Number};
    switch (space) {
    case Space::Adapter:
        if (!m_Space.contains(address, count))
            return badAddress;
        if (touchesTmu(address, count))
            m_Router.fabric().followTimeSync(m_Router, now);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t stored = m_Space.value(address + i);
            if (IsTmuCount(*this, address + i)) {
                // A reading is the count since the last one.
                out.push_back(stored);
                m_Space.set(address + i, 0);
            } else if (m_Sideband && address + i == kSidebandMailbox)
                out.push_back(m_Sideband->mailbox(stored, now));
            else if (address + i == ADP_CS_4 && !m_Dp) // a DP adapter's follows its equipment
                out.push_back(fields::Flag(stored, ADP_CS_4_PLUGGED, m_Plugged && !(isLane() && m_Router.fabric().fault(kPluggedNotSet))));
            else if (address + i == ADP_CS_3 || (isLane() && address + i == kLaneErrorsDword))
                out.push_back(ReadAndClear(m_Space, address + i,
                                           address + i == ADP_CS_3 ? ADP_CS_3_HEC_ERROR : LANE_ADP_CS_2_ERRORS_MASK));
            else if (IsPcie(m_Type) && address + i == model::kProtocolCapability)
                out.push_back(pcieState(stored, now));
            else if (m_Dp)
                out.push_back(m_Dp->read(static_cast<std::uint16_t>(address + i), stored, now));
            else if (IsUsb3(m_Type) && address + i >= model::kProtocolCapability)
                out.push_back(m_Router.fabric().usb3().read(
                    *this, static_cast<std::uint16_t>(address + i - model::kProtocolCapability), stored, now));
            else
                out.push_back(isLane() ? LaneStatus(*this, address + i, stored, now) : stored);
        }
        return std::nullopt;
    case Space::Path:
        if (!m_Paths->contains(address, count))
            return badAddress;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(m_Paths->read(address + i, now));
        return std::nullopt;
    case Space::Counters:
        if (!m_Counters.contains(address, count))
            return badAddress;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(m_Counters.value(address + i));
        return std::nullopt;
    case Space::Router:
        break;
    }
    return badAddress;
}

AccessResult Adapter::write(Space space, std::uint16_t address, std::span<const std::uint32_t> data,
                            Clock::time_point now)
{
    const AccessError badAddress{EventCode::ERR_ADDR, m_Number};
    const auto count = static_cast<std::uint32_t>(data.size());
    switch (space) {
    case Space::Adapter:
        if (!m_Space.contains(address, count))
            return badAddress;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t old = m_Space.write(address + i, data[i]);
            if (IsUsb3(m_Type) && address + i >= model::kProtocolCapability)
                m_Router.fabric().usb3().written(
                    *this, static_cast<std::uint16_t>(address + i - model::kProtocolCapability), old, now);
            else if (isLane() && address + i == kLaneControlDword)
                m_Router.fabric().laneControlWritten(*this, old, now);
            else if (m_HasPortCapability && address + i == kPortControlDword)
                m_Router.fabric().portControlWritten(*this, old, now);
            else if (m_Dp)
                m_Dp->written(static_cast<std::uint16_t>(address + i), old, now);
        }
        // After the whole write: data dwords written with the mailbox belong to its transaction.
        if (m_Sideband && address <= kSidebandMailbox && kSidebandMailbox < address + count)
            m_Sideband->mailboxWritten(m_Space, model::kUsb4PortCapability, now);
        if (touchesTmu(address, count))
            m_Router.fabric().followTimeSync(m_Router, now);
        return std::nullopt;
    case Space::Path:
    {
        if (!m_Paths->contains(address, count))
            return badAddress;
        const std::uint32_t firstHop = address / kPathEntryDwords;
        const std::uint32_t lastHop = (address + count - 1) / kPathEntryDwords;
        std::vector<PathEntry> before;
        for (std::uint32_t hop = firstHop; hop <= lastHop; ++hop)
            before.push_back(*m_Paths->entry(hop, now));
        for (std::uint32_t i = 0; i < count; ++i)
            m_Paths->write(address + i, data[i], now, m_Router.pendingFaulted());
        PathEntriesWritten(*this, firstHop, before, now);
        return std::nullopt;
    }
    case Space::Counters:
        if (!m_Counters.contains(address, count))
            return badAddress;
        for (std::uint32_t i = 0; i < count; ++i)
            m_Counters.write(address + i, data[i]);
        return std::nullopt;
    case Space::Router:
        break;
    }
    return badAddress;
}

void Adapter::describe(std::ostream& out) const
{
    out << unsigned(m_Number) << ' ';
    switch (m_Type) {
    case AdapterType::Lane:
        out << "lane " << m_Lane << " (port " << (m_Number + 1) / 2 << ")";
        break;
    case AdapterType::HostInterface:
        out << "host interface";
        break;
    default:
        out << ProtocolKindOf(m_Type)->name;
        break;
    }
    if (locked())
        out << ", locked";
}

} // namespace fabric
