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
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LaneStatus.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/SidebandPort.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/Tmu.h"
#include "benchsim/fabric/Usb3GenTCapability.h"
#include "benchsim/fabric/Usb3Tunnels.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace fabric {

using namespace regs;
using fields::Make;

const FaultSwitch kLaneSmallHopIds{
    "router.lane.small_hop_ids",
    "The lane adapters of TBT3-compatible device routers have Max Input and Max Output HopID 10, too few for a device "
    "without a downstream port that has DP OUT adapters (14 with two, 11 with one), so TD 13.2.002 fails (13.3.2.3, "
    "13.3.2.2)."};
const FaultSwitch kPathEntriesMissing{
    "router.path.entries_missing",
    "The lane adapters of TBT3-compatible device routers answer ERR_ADDR to path entries above HopID 8 that Max "
    "Input HopID promises, so TD 13.2.002 logs a missing read response for each."};
const FaultSwitch kPathSpaceShort{
    "router.path.space_short",
    "The lane adapters of the router under test hold no path entry for their Max Input HopID, their path "
    "configuration space ending one entry early, so a read of that entry earns ERR_ADDR and TD 8.005 finds no Read "
    "Response for it (8.2.3.2.1)."};

const FaultSwitch kDpOutBit8WriteBreaksReads{
    "router.dp_out.bit8_write_breaks_reads",
    "A write that changes bit 8 of ADP_DP_CS_3 of a TBT3-compatible device router's DP OUT adapter leaves that register "
    "answering reads with ERR_ADDR, so TD 13.2.008 gets no read response after the write (13.6.2.2)."};
const FaultSwitch kTotalChangesAsymmetric{
    "router.buffers.total_changes_asymmetric",
    "A lane adapter's Total Buffers drops by a quarter while its link is asymmetric, so TD 5.103 sees the field "
    "change across the transition (5.3.2.1.1.8)."};

const FaultSwitch kDpOutWrite10hUnanswered{
    "router.dp_out.write_10h_unanswered",
    "TBT3-compatible device routers answer a write to dword 10h of a DP OUT adapter with ERR_ADDR instead of a write "
    "response, so TD 13.2.008 fails (13.6.2.3)."};

const FaultSwitch kLaneTbt3BuffersDiffer{
    "router.lane.tbt3_buffers_differ",
    "The lane adapters of TBT3-compatible device routers report TBT3 Total Buffers one less than Total Buffers, so "
    "TD 13.2.007 fails (13.6.2.1.5)."};
const FaultSwitch kDpCapabilityMisplaced{
    "router.dp.capability_misplaced",
    "The DP adapters of TBT3-compatible device routers have their protocol adapter capability at 10h instead of 39h, "
    "so TD 13.2.007 fails (13.6.2.1; on DP OUT adapters also 13.6.2.4)."};
const FaultSwitch kDpVsec1Present{
    "router.dp.vsec1_present",
    "The DP adapters of TBT3-compatible device routers list a vendor-specific capability with VSEC ID 1 after their "
    "protocol adapter capability, so TD 13.2.007 fails (13.6.2.5 on DP IN, 13.6.2.6 on DP OUT adapters)."};
const FaultSwitch kCountersWithoutSets{
    "router.adapter.counters_without_sets",
    "Adapters without counter sets (lane 1 adapters, the host interface) still set Counters Configuration Space "
    "(ADP_CS_1 bit 19) with Max Counter Sets 0, so TD 8.002 fails their counter fields (8.2.2.1.4, 8.2.2.1.5)."};
const FaultSwitch kCountsDisabled{
    "router.counters.count_disabled",
    "Data frames entering through a path entry count in its Counter ID's set even while its Counter Enable is "
    "clear, so TD 8.011 finds counts with the counters disabled (8.2.4)."};
const FaultSwitch kBytesNotCounted{
    "router.counters.bytes_not_counted",
    "Lane adapters count packets with byte counting (ADP_CS_1 bit 21) on, so TD 8.011's byte count is 100 instead "
    "of 10000 (8.2.4.11)."};
const FaultSwitch kLockIgnored{
    "router.counters.lock_ignored",
    "Received counts read live with the lock (ADP_CS_1 bit 23) on, so TD 8.011 finds them before TimeOffsetFromHR "
    "Low is read (8.2.4)."};
const FaultSwitch kLbsWithoutBcs{
    "router.counters.lbs_without_bcs",
    "Version 2 lane adapters report the lock of the bytes counter (LBS, ADP_CS_1 bit 22) without byte counting "
    "(BCS, bit 20), so TD 8.011 fails requirement 8.2.2.1.35."};
const FaultSwitch kOseNotRecorded{
    "router.lane.ose_not_recorded",
    "Lane adapters detect Ordered Set Errors without setting OSE in LANE_ADP_CS_2 (ERR_LINK still goes when "
    "enabled), so TD 4.040 and TD 4.041 find the bit 0 after each injection (4.4.2.12, 4.4.2.10)."};
const FaultSwitch kTeNotRecorded{
    "router.lane.te_not_recorded",
    "Lane adapters detect Timeout Errors without setting TE in LANE_ADP_CS_2 (ERR_LINK still goes when enabled), "
    "so TD 4.042 finds the bit 0 after each injection (4.4.2.14)."};
const FaultSwitch kRsFecCorrectableReported{
    "router.lane.rsfec_correctable_reported",
    "Lane adapters report RS-FEC blocks they corrected as RS-FEC decoder errors (RDE in LANE_ADP_CS_2), so TD 4.039 "
    "finds RDE set (4.3.6.13)."};
const FaultSwitch kOseEnableIgnored{
    "router.lane.ose_enable_ignored",
    "The OSE enable bit of LANE_ADP_CS_2 does not take a 1, so no ERR_LINK follows an Ordered Set Error and "
    "TD 4.040 fails its support and notification checks (4.4.2.1, 4.4.2.11)."};
const FaultSwitch kLaneEnableDiffers{
    "router.lane.enable_differs",
    "Lane adapters past the router's first port keep the OSE enable bit at 0 while the first port's take it, so "
    "TD 4.040 finds them reporting unlike the adapter under test (4.4.2.3)."};
const FaultSwitch kErrLinkIgnoresEnable{
    "router.lane.err_link_ignores_enable",
    "Lane adapters send ERR_LINK for every logical layer error they detect, enabled or not, so TD 4.040 to "
    "TD 4.042 receive one while reporting is disabled."};
const FaultSwitch kHecSingleBitNotCorrected{
    "router.hec.single_bit_not_corrected",
    "A lane adapter drops a packet whose header has a single-bit error instead of correcting it, recording "
    "and reporting it as uncorrectable, so TD 5.002 gets no read response, finds HEC Error set and the count grown."};
const FaultSwitch kHecMultiBitTaken{
    "router.hec.multi_bit_taken",
    "A lane adapter takes a packet whose header has a multi-bit error as if the HEC had corrected it, neither "
    "dropping it nor recording the error, so TD 5.002 finds HEC Error clear and the UFP script of TD 5.001 finds the "
    "request with the multi-bit error answered."};
const FaultSwitch kHecErrorNotCounted{
    "router.hec.error_not_counted",
    "A lane adapter drops a packet whose header it cannot correct and sets HEC Error, but ADP_CS_6 does not "
    "count it, so TD 5.002 finds the count unchanged."};
const FaultSwitch kHecNotificationIgnoresEnable{
    "router.hec.notification_ignores_enable",
    "A lane adapter sends ERR_HEC for every header it cannot correct, HEC Error Enable set or not, so TD 5.002 "
    "receives one while notifications are disabled."};
const FaultSwitch kHecNotificationMissing{
    "router.hec.notification_missing",
    "A lane adapter sends no ERR_HEC for a header it cannot correct, HEC Error Enable set or not, so TD 5.002 "
    "waits for one in vain and the UFP script of TD 5.001 finds none after the multi-bit error."};
const FaultSwitch kEccCorrectedErrorCounted{
    "router.ecc.corrected_error_counted",
    "A lane adapter counts the credit grant records and credit sync packets whose single-bit ECC errors it "
    "corrected in ADP_CS_8, so TD 5.003 and TD 5.004 find the count grown after correctable errors."};
const FaultSwitch kEccUncorrectableNotCounted{
    "router.ecc.uncorrectable_not_counted",
    "A lane adapter drops the credit sync packets and credit grant records with uncorrectable ECC errors without "
    "counting them in ADP_CS_8, so TD 5.004 finds the count short of ten more."};
const FaultSwitch kEccUncorrectableCountedTwice{
    "router.ecc.uncorrectable_counted_twice",
    "A lane adapter counts each credit sync packet and credit grant record it drops for an uncorrectable ECC error "
    "twice in ADP_CS_8, so TD 5.003 and TD 5.004 find the count grown by twice the errors sent."};
const FaultSwitch kReservedBitsRejected{
    "router.transport.reserved_bits_rejected",
    "A lane adapter drops a packet whose transport layer header has reserved bits set instead of ignoring them, "
    "so TD 5.101's script finds the exerciser's requests with such headers unanswered."};
const FaultSwitch kOverrunTakenIn{
    "router.credits.overrun_taken_in",
    "A lane adapter takes in a tunnelled packet its link partner sent beyond the credits granted as if it had "
    "a credit, forwarding it and granting its buffer back, so TD 5.009's script finds credits granted for packets "
    "sent without them."};
const FaultSwitch kErrLinkMissing{
    "router.lane.err_link_missing",
    "Lane adapters record logical layer errors but never send ERR_LINK, so TD 4.040 to TD 4.042 wait for one in "
    "vain while reporting is enabled."};
const FaultSwitch kPluggedNotSet{
    "router.lane.plugged_not_set",
    "A lane adapter's ADP_CS_4 Plugged stays 0 although its hot plug events report it plugged, so the lane "
    "initialisation adapter test logs that Plugged is not set (4.2.1.3.3.6)."};
const FaultSwitch kPluggedWhenDisabled{
    "router.lane.plugged_when_disabled",
    "A lane adapter whose Lane Disable is set reports ADP_CS_4 Plugged as 1, so the DFP lane disable and enable "
    "test reads Plugged set on a disabled lane adapter (4.2.1.1.1.2)."};

const FaultSwitch kPath0NotCounted{
    "router.path0.not_counted",
    "Control packets entering an adapter on Path 0 are never counted, whatever its Counter Enable, so TD 8.004 finds "
    "no received packets (requirement 8.2.3.1.3)."};

namespace {

const FaultSwitch kInvalidAdapterType{
    "router.adapter.invalid_type",
    "Device routers' PCIe Down adapters report Adapter Type 100201h, a version no definition names, so TD 5.005 "
    "finds their type fields invalid (8.2.2.1.8)."};
// The type a faulty PCIe Down adapter reports.
constexpr std::uint32_t kUndefinedPcieDownType = 0x100201;
const FaultSwitch kVendorTypeUnnamed{
    "router.adapter.vendor_type_unnamed",
    "A router's vendor-specific adapters report Adapter Type FE0001h, their sub-type under a protocol no "
    "definition names in place of the vendor-specific protocol FFh, so TD 5.005 finds their type fields invalid "
    "(8.2.2.1.8)."};
constexpr std::uint32_t kUnnamedVendorType = 0xFE0001;

// The Adapter Type ADP_CS_2 reports: the adapter's own, or the one a fault puts in its place.
std::uint32_t ReportedType(AdapterType type, const Router& router)
{
    if (type == AdapterType::PcieDown && !router.isHost() && router.fabric().fault(kInvalidAdapterType))
        return kUndefinedPcieDownType;
    if (type == AdapterType::VendorSpecific && router.fabric().fault(kVendorTypeUnnamed))
        return kUnnamedVendorType;
    return static_cast<std::uint32_t>(type);
}
constexpr std::uint32_t kSmallLaneHopId = 10;
constexpr std::uint8_t kDpVsecId = 1;
constexpr std::uint16_t kDpOutAddress10h = 0x10;
// Path entries up to this HopID are there under router.path.entries_missing.
constexpr std::uint32_t kLastPresentHopId = 8;
// The lane error cases whose enable bits (LANE_ADP_CS_2 22:16) the adapter takes; a router's
// first port is its lane adapters 1 and 2.
std::uint32_t EnableableLaneErrors(const Router& router, unsigned number)
{
    std::uint32_t errors = router.spec().laneErrors;
    if (router.fabric().fault(kOseEnableIgnored) || (number > 2 && router.fabric().fault(kLaneEnableDiffers)))
        errors &= ~LANE_ADP_CS_2_OSE;
    return errors << LANE_ADP_CS_2_ENABLE_SHIFT;
}

// The TSNOS and time-sync packet counts of a lane adapter's TMU capability.
bool IsTmuCount(const Adapter& adapter, std::uint32_t address)
{
    return adapter.isLane() && (address == model::kAdapterTmuCapability + TMU_ADP_CS_4 ||
                                address == model::kAdapterTmuCapability + TMU_ADP_CS_5);
}

// ADP_CS_3 bit 26: reserved in every layout.
constexpr std::uint32_t kReservedBitOfAdapterCs3 = 1u << 26;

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

Resources ResourcesOf(AdapterType type, unsigned lane, const Router& router)
{
    const RouterSpec& spec = router.spec();
    if (type == AdapterType::Lane) {
        const std::uint32_t lanes = router.tbt3Compatible() && router.fabric().fault(kLaneSmallHopIds)
                                        ? kSmallLaneHopId
                                        : model::kLaneMaxHopId;
        const std::uint32_t input = spec.laneMaxInputHopId ? spec.laneMaxInputHopId : lanes;
        const std::uint32_t output = spec.laneMaxOutputHopId ? spec.laneMaxOutputHopId : lanes;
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

bool IsDp(AdapterType type)
{
    return type == AdapterType::DpIn || type == AdapterType::DpOut;
}

bool IsPcie(AdapterType type)
{
    return type == AdapterType::PcieDown || type == AdapterType::PcieUp;
}

bool IsUsb3(AdapterType type)
{
    return type == AdapterType::Usb3Down || type == AdapterType::Usb3Up;
}

bool IsUsb3GenT(AdapterType type)
{
    return type == AdapterType::Usb3GenTDown || type == AdapterType::Usb3GenTUp;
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
    const Resources resources = ResourcesOf(m_Type, m_Lane, m_Router);
    const unsigned version = m_Router.version();
    m_Space.extend(model::kAdapterBasicDwords);
    m_Space.define(0, kAdapterRegisters);
    m_Space.setReset(ADP_CS_0, Make(ADP_CS_0_VENDOR_ID_MASK, m_Router.spec().vendorId) |
                                   Make(ADP_CS_0_PRODUCT_ID_MASK, m_Router.productId()));
    m_Space.setReset(ADP_CS_2, Make(ADP_CS_2_TYPE_MASK, ReportedType(m_Type, m_Router)) |
                                   Make(ADP_CS_2_HIGH_BYTE_MASK, ADP_CS_2_HIGH_BYTE));
    m_Space.setReset(ADP_CS_3, Make(ADP_CS_3_ADAPTER_NUMBER_MASK, m_Number) |
                                   (isLane() && m_Router.spec().sharedBuffering ? ADP_CS_3_SBC : 0) |
                                   (m_Router.reservedBitsSet() ? kReservedBitOfAdapterCs3 : 0));
    m_Space.setReset(ADP_CS_4, Make(ADP_CS_4_TOTAL_BUFFERS_MASK, resources.totalBuffers) |
                                   Make(ADP_CS_4_NFC_BUFFERS_MASK, resources.nonFlowBuffers));
    if (isLane())
        m_Space.define(ADP_CS_5, 0, ADP_CS_5_LINK_CREDITS_MASK | ADP_CS_5_DHP | ADP_CS_5_HEE | ADP_CS_5_FCEE);
    // Link Credits Allocated resets to 0: the connection manager allocates them.
    m_Space.setReset(ADP_CS_5, Make(ADP_CS_5_MAX_INPUT_HOPID_MASK, resources.maxHopId) |
                                   Make(ADP_CS_5_MAX_OUTPUT_HOPID_MASK, resources.maxOutputHopId));
    std::uint32_t firstCapability = 0;
    if (isLane()) {
        firstCapability = model::kLaneCapability;
        m_HasPortCapability = m_Lane == 0;
        m_Space.define(model::kLaneCapability, kLaneRegisters);
        // Only the errors the router reports can be enabled.
        m_Space.define(kLaneErrorsDword, 0, EnableableLaneErrors(m_Router, m_Number));
        m_Space.setReset(kLaneSupportDword, CapabilityHeader(CapabilityId::Lane, model::kAdapterTmuCapability));
        m_Space.setReset(kLaneControlDword, Make(LANE_ADP_CS_1_TARGET_SPEED_MASK, model::kTargetSpeedReset) |
                                                Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X1) | LANE_ADP_CS_1_PMS);
        LayOutAdapterTmu(m_Space, model::kAdapterTmuCapability,
                         m_HasPortCapability ? model::kUsb4PortCapability : 0, version);
        if (m_HasPortCapability) {
            m_Space.define(model::kUsb4PortCapability, kPortRegisters);
            m_Space.setReset(model::kUsb4PortCapability + PORT_CS_0, CapabilityHeader(CapabilityId::Usb4Port, 0));
            m_Sideband = std::make_unique<SidebandPort>(*this);
            m_Space.setReset(kPortControlDword,
                             PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3 | PORT_CS_19_WAKE_ON_USB4);
        }
    } else if (IsUsb3GenT(m_Type)) {
        firstCapability = protocolCapability();
        LayOutUsb3GenT(m_Space, protocolCapability(), *m_Router.protocolSpec(m_Number), m_Router.fabric());
    } else if (const ProtocolAdapterKind* kind = ProtocolKindOf(m_Type)) {
        const std::uint16_t at = protocolCapability();
        firstCapability = at;
        const std::uint16_t dwords = version >= 2 ? kind->dwordsV2 : kind->dwordsV1;
        for (std::uint16_t i = 0; i < dwords; ++i)
            m_Space.define(static_cast<std::uint16_t>(at + i), 0,
                           i == 0 ? ~CAP_HEADER_MASK & ~ReadOnlyStateBits(m_Type) : 0xFFFFFFFF);
        if (IsUsb3(m_Type))
            Usb3Tunnels::LayOut(m_Space, at, m_Router.isHost() && m_Type == AdapterType::Usb3Down);
        m_Space.setReset(at, CapabilityHeader(CapabilityId::Adapter, 0));
    }
    if (isLane() && tbt3Device())
        m_Space.setReset(ADP_CS_3, m_Space.value(ADP_CS_3) |
                                       Make(ADP_CS_3_TBT3_TOTAL_BUFFERS_MASK,
                                            resources.totalBuffers -
                                                (m_Router.fabric().fault(kLaneTbt3BuffersDiffer) ? 1 : 0)));
    // Version 2 lane adapters count bytes and lock the count (model choice) unless their router counts none.
    const bool byteCounting = isLane() && version >= 2 && resources.counterSets != 0 && m_Router.spec().byteCounting;
    const bool lbsOnly = byteCounting && m_Router.fabric().fault(kLbsWithoutBcs);
    if (byteCounting)
        m_Space.define(ADP_CS_1, 0, ADP_CS_1_BYTE_COUNTING | ADP_CS_1_LOCK_BYTES);
    m_Space.setReset(ADP_CS_1, Make(ADP_CS_1_NEXT_CAP_MASK, firstCapability) |
                                   Make(ADP_CS_1_MAX_COUNTER_SETS_MASK, resources.counterSets) |
                                   (resources.counterSets || m_Router.fabric().fault(kCountersWithoutSets)
                                        ? ADP_CS_1_COUNTERS_SUPPORTED
                                        : 0) |
                                   (byteCounting && !lbsOnly ? ADP_CS_1_BCS : 0) | (byteCounting ? ADP_CS_1_LBS : 0));
    m_Paths.emplace(resources.maxHopId, model::kPath0Credits, m_Router.fabric().fault(kPathValidAtReset));
    m_Counters = CounterSets(resources.counterSets);
}

bool Adapter::tbt3Device() const
{
    return m_Router.tbt3Compatible() && !m_Router.isHost();
}

bool Adapter::tbt3DpOut() const
{
    return m_Type == AdapterType::DpOut && tbt3Device();
}

std::uint16_t Adapter::protocolCapability() const
{
    if (IsDp(m_Type) && tbt3Device() && !m_Router.fabric().fault(kDpCapabilityMisplaced))
        return model::kTbt3DpCapability;
    return model::kProtocolCapability;
}

bool Adapter::touchesDpCs3(std::uint32_t address, std::uint32_t count) const
{
    const std::uint32_t cs3 = protocolCapability() + std::uint32_t{ADP_DP_CS_3};
    return m_Type == AdapterType::DpOut && address <= cs3 && cs3 < address + count;
}

bool Adapter::pathEntriesMissing(std::uint32_t lastDword) const
{
    if (!isLane())
        return false;
    const std::uint32_t hopId = lastDword / kPathEntryDwords;
    if (m_Router.tbt3Compatible() && hopId > kLastPresentHopId && m_Router.fabric().fault(kPathEntriesMissing))
        return true;
    return hopId == m_Paths->maxHopId() && m_Router.fabric().faultAt(m_Router, kPathSpaceShort);
}

bool Adapter::touchesTmu(std::uint32_t address, std::uint32_t count) const
{
    const std::uint32_t first = model::kAdapterTmuCapability;
    return isLane() && address < first + AdapterTmuDwords(m_Router.version()) && first < address + count;
}

void Adapter::attachDp(const ProtocolAdapterSpec& spec)
{
    m_Dp = std::make_unique<DpPort>(*this, m_Space, spec);
    if (tbt3Device() && m_Router.fabric().fault(kDpVsec1Present)) {
        // A vendor capability behind the DP capability.
        const std::uint16_t at = m_Dp->capability();
        const auto vendor = static_cast<std::uint16_t>(at + m_Dp->dwords());
        m_Space.setReset(at, fields::Replace(m_Space.value(at), CAP_NEXT_MASK, vendor));
        m_Space.define(vendor, CapabilityHeader(CapabilityId::Vendor, 0) | Make(VSEC_ID_MASK, kDpVsecId) |
                                   Make(VSEC_LENGTH_MASK, 1), 0);
    }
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
    m_DpCs3Broken = false;
    if (locked)
        lock();
}

void Adapter::lock()
{
    m_Space.set(ADP_CS_4, m_Space.value(ADP_CS_4) | ADP_CS_4_LOCK);
}

void Adapter::countControlPacket(Clock::time_point now)
{
    const std::optional<PathEntry> path0 = m_Paths->entry(0, now);
    if (!path0 || (path0->cs1 & PATH_CS_1_COUNTER_ENABLE) == 0 || m_Router.fabric().fault(kPath0NotCounted))
        return;
    const std::uint32_t set = fields::Get(path0->cs1, PATH_CS_1_COUNTER_ID_MASK);
    if (m_Counters.hasSet(set))
        m_Counters.countReceived(set, 1);
}

std::optional<std::uint32_t> Adapter::countingSet(const PathEntry& entry) const
{
    const bool enabled = (entry.cs1 & PATH_CS_1_COUNTER_ENABLE) != 0 || m_Router.fabric().fault(kCountsDisabled);
    const std::uint32_t set = fields::Get(entry.cs1, PATH_CS_1_COUNTER_ID_MASK);
    if (!enabled || !m_Counters.hasSet(set))
        return std::nullopt;
    return set;
}

void Adapter::countFrame(const PathEntry& entry, std::size_t payloadBytes)
{
    const std::optional<std::uint32_t> set = countingSet(entry);
    if (!set)
        return;
    const bool bytes = (m_Space.value(ADP_CS_1) & ADP_CS_1_BYTE_COUNTING) != 0 &&
                       !m_Router.fabric().fault(kBytesNotCounted);
    m_Counters.countReceived(*set, bytes ? payloadBytes : 1);
}

void Adapter::countDroppedFrame(const PathEntry& entry)
{
    if (const std::optional<std::uint32_t> set = countingSet(entry))
        m_Counters.countDropped(*set);
}

namespace {

// The fields of a lane adapter that belong to its link: a downstream port
// reloads them when its link goes down.
struct LinkField {
    std::uint16_t dword;
    std::uint32_t mask;
};
constexpr LinkField kLinkFields[] = {
    {ADP_CS_5, ADP_CS_5_LINK_CREDITS_MASK},
    {model::kAdapterTmuCapability + TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI | TMU_ADP_CS_3_UDM},
    {kLaneControlDword, LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE |
                            LANE_ADP_CS_1_LB | LANE_ADP_CS_1_TARGET_WIDTH_MASK},
};

} // namespace

void Adapter::reloadLinkFields()
{
    if (!isLane())
        return;
    for (const LinkField& field : kLinkFields)
        m_Space.reset(field.dword, field.mask);
}

std::vector<std::uint32_t> Adapter::linkFields() const
{
    std::vector<std::uint32_t> values;
    if (isLane())
        for (const LinkField& field : kLinkFields)
            values.push_back(m_Space.value(field.dword) & field.mask);
    return values;
}

void Adapter::restoreLinkFields(const std::vector<std::uint32_t>& values)
{
    for (std::size_t i = 0; i < values.size() && i < std::size(kLinkFields); ++i)
        keep(kLinkFields[i].dword, values[i], kLinkFields[i].mask);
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
    const Fabric& fabric = m_Router.fabric();
    const std::uint32_t value = m_Space.value(kLaneErrorsDword);
    const bool lost = (error == LANE_ADP_CS_2_OSE && fabric.fault(kOseNotRecorded)) ||
                      (error == LANE_ADP_CS_2_TE && fabric.fault(kTeNotRecorded));
    if (!lost)
        m_Space.set(kLaneErrorsDword, value | error);
    const bool enabled = (value & (error << LANE_ADP_CS_2_ENABLE_SHIFT)) != 0;
    if ((enabled || fabric.fault(kErrLinkIgnoresEnable)) && !fabric.fault(kErrLinkMissing))
        raiseError(EventCode::ERR_LINK, now);
}

void Adapter::correctableRsFecErrorsReceived(Clock::time_point now)
{
    if (m_Router.fabric().fault(kRsFecCorrectableReported))
        laneErrorDetected(LANE_ADP_CS_2_RDE, now);
}

bool Adapter::headerErrorReceived(bool singleBit, Clock::time_point now)
{
    const Fabric& fabric = m_Router.fabric();
    if (singleBit ? !fabric.fault(kHecSingleBitNotCorrected) : fabric.fault(kHecMultiBitTaken))
        return true;
    m_Space.set(ADP_CS_3, m_Space.value(ADP_CS_3) | ADP_CS_3_HEC_ERROR);
    if (!fabric.fault(kHecErrorNotCounted))
        m_Space.set(ADP_CS_6, m_Space.value(ADP_CS_6) + 1);
    const bool enabled = (m_Space.value(ADP_CS_5) & ADP_CS_5_HEE) != 0;
    if ((enabled || fabric.fault(kHecNotificationIgnoresEnable)) && !fabric.fault(kHecNotificationMissing))
        raiseError(EventCode::ERR_HEC, now);
    return false;
}

bool Adapter::reservedHeaderBitsReceived() const { return !m_Router.fabric().fault(kReservedBitsRejected); }

bool Adapter::flowControlErrorReceived(Clock::time_point now)
{
    if (m_Router.fabric().fault(kOverrunTakenIn))
        return true;
    m_Space.set(ADP_CS_3, m_Space.value(ADP_CS_3) | ADP_CS_3_FLOW_CONTROL_ERROR);
    if ((m_Space.value(ADP_CS_5) & ADP_CS_5_FCEE) != 0)
        raiseError(EventCode::ERR_FC, now);
    return false;
}

void Adapter::eccErrorsReceived(bool singleBit, unsigned count)
{
    const Fabric& fabric = m_Router.fabric();
    const bool counted = singleBit ? fabric.fault(kEccCorrectedErrorCounted) : !fabric.fault(kEccUncorrectableNotCounted);
    const unsigned times = !singleBit && fabric.fault(kEccUncorrectableCountedTwice) ? 2 : 1;
    if (counted)
        m_Space.set(ADP_CS_8, m_Space.value(ADP_CS_8) + times * count);
}

// A disabled lane adapter is not plugged, whatever its last event said. An upstream-facing lane
// adapter sends no hot plug events: it is plugged from the time its lane reached CL0.
bool Adapter::pluggedBit(Clock::time_point now) const
{
    if (!isLane())
        return m_Plugged;
    const Fabric& fabric = m_Router.fabric();
    if (laneDisabled())
        return fabric.fault(kPluggedWhenDisabled);
    bool plugged = m_Plugged;
    if (const Link* uplink = link(); uplink && &uplink->child() == &m_Router) {
        const std::optional<Clock::time_point> from = uplink->pluggedFrom(*this);
        plugged = from && *from <= now;
    }
    return plugged && !fabric.fault(kPluggedNotSet);
}

bool Adapter::laneDisabled() const
{
    return isLane() && (m_Space.value(kLaneControlDword) & LANE_ADP_CS_1_LD) != 0;
}

std::uint32_t Adapter::totalBuffersRead(std::uint32_t stored, Clock::time_point now) const
{
    if (!isLane() || m_Link == nullptr)
        return stored;
    std::uint32_t total = fields::Get(stored, ADP_CS_4_TOTAL_BUFFERS_MASK);
    // A bonded link's buffers are the port's: its lane 0 adapter reports both lanes', its lane 1 adapter none.
    if (m_Link->joined()) {
        const Adapter* lane1 = m_Lane == 0 ? m_Router.adapter(m_Number + 1u) : nullptr;
        total = lane1 != nullptr ? total + fields::Get(lane1->stored(ADP_CS_4), ADP_CS_4_TOTAL_BUFFERS_MASK) : 0;
    }
    const std::uint32_t width = m_Link->negotiatedWidth(*this, now);
    if (m_Router.fabric().fault(kTotalChangesAsymmetric) &&
        (width == NEGOTIATED_WIDTH_ASYM_TX || width == NEGOTIATED_WIDTH_ASYM_RX))
        total -= total / model::kAsymmetricBufferShare;
    return (stored & ~ADP_CS_4_TOTAL_BUFFERS_MASK) | fields::Make(ADP_CS_4_TOTAL_BUFFERS_MASK, total);
}

AccessResult Adapter::read(Space space, std::uint16_t address, std::uint8_t count, std::vector<std::uint32_t>& out,
                           Clock::time_point now)
{
    const AccessError badAddress{EventCode::ERR_ADDR, m_Number};
    switch (space) {
    case Space::Adapter:
        if (!m_Space.contains(address, count) || (m_DpCs3Broken && touchesDpCs3(address, count)))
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
                out.push_back(fields::Flag(totalBuffersRead(stored, now), ADP_CS_4_PLUGGED, pluggedBit(now)));
            else if (address + i == ADP_CS_3 || (isLane() && address + i == kLaneErrorsDword))
                out.push_back(ReadAndClear(m_Space, address + i,
                                           address + i == ADP_CS_3 ? ADP_CS_3_HEC_ERROR | ADP_CS_3_FLOW_CONTROL_ERROR
                                                                   : LANE_ADP_CS_2_ERRORS_MASK));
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
        if (!m_Paths->contains(address, count) || pathEntriesMissing(address + count - 1))
            return badAddress;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(m_Paths->read(address + i, now));
        return std::nullopt;
    case Space::Counters:
    {
        if (!m_Counters.contains(address, count))
            return badAddress;
        const bool locked =
            (m_Space.value(ADP_CS_1) & ADP_CS_1_LOCK_BYTES) != 0 && !m_Router.fabric().fault(kLockIgnored);
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(m_Counters.read(address + i, locked));
        return std::nullopt;
    }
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
        if (tbt3DpOut() && address <= kDpOutAddress10h && kDpOutAddress10h < address + count &&
            m_Router.fabric().fault(kDpOutWrite10hUnanswered))
            return badAddress;
        if (tbt3DpOut() && touchesDpCs3(address, count) && m_Router.fabric().fault(kDpOutBit8WriteBreaksReads)) {
            const std::uint32_t cs3 = protocolCapability() + std::uint32_t{ADP_DP_CS_3};
            m_DpCs3Broken = m_DpCs3Broken || ((data[cs3 - address] ^ m_Space.value(cs3)) & ADP_DP_CS_3_BIT_8) != 0;
        }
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
            m_Counters.clear(address + i);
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
