/*
 * Models one router's configuration space: its register contents, its adapters, and what a read or
 * write of them sets off. The constructor builds everything from the router's spec, and powerOn()
 * puts the result back to its reset state. Requests enter at read() and write(), which either
 * handle router space here or pass the request to the addressed adapter. Many status bits are not
 * stored but worked out at read time from recorded times, link state or the TMU. Writes compare
 * old and new values, so that only a change of a bit starts an action. The fault switches alter
 * single steps along these paths.
 */
#include "benchsim/fabric/Router.h"

#include <algorithm>
#include <ostream>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/ConnectionManagerView.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/RouterOperationRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/TmuRegisters.h"
#include "benchsim/fabric/VendorRegisters.h"

namespace fabric {

using namespace regs;
using fields::Make;

// Hides the bit in readRouterSpace() and suppresses the notification, while ready() still records
// the time. A change to how readiness is kept has to cover both places.
const FaultSwitch kRouterReadyNeverSet{
    "router.ready.never_set",
    "Device routers never set Router Ready after enumeration, so enumeration's wait for Router Ready times out."};
// Checked with faultAt() for one particular router inside ready(), after the time has been
// recorded, so the ready bits still appear and just the notification is dropped.
const FaultSwitch kRopCmpltMissing{
    "router.rop_cmplt.missing",
    "The version 2 router under test (by default the first device router) sets Router Ready and Configuration Ready "
    "and completes its router operations without their ROP_CMPLT notifications, so enumeration logs that the "
    "ROP_CMPLT wait timed out and the router operation tests that a completion went unreported (8.3.1.10)."};
const FaultSwitch kUsb3DownAdapterMissing{
    "router.usb3.down_adapter_missing",
    "Device routers lack their last USB3 Down adapter (its number answers ERR_ADDR), so a hub has fewer USB3 Down "
    "adapters than USB4 downstream ports and TD 9.001 fails on the hub's set-up (requirement 9.9)."};
// Takes effect only on a router that has neither VSC 1 nor VSEC 6 and whose spec lists at least
// one vendor capability; otherwise layOutVendorCapabilities() keeps the usual order.
const FaultSwitch kTmuNotFirst{
    "router.capability.tmu_not_first",
    "A router's capability list starts with its vendor capabilities and ends with the TMU capability, so TD 8.001 "
    "fails the first-capability checks (requirements 8.2.1.1.4 and 8.2.1.4)."};
const FaultSwitch kAveragingNotDefault{
    "router.tmu.averaging_not_default",
    "A router's TMU averaging constants (TMU_RTR_CS_15) come out of reset 0 instead of 8, so TD 8.001 fails its TMU "
    "checks (requirement 8.2.4)."};
// Applies to host and device routers alike, since reservedBitsSet() does not look at the router's
// kind.
const FaultSwitch kReservedBitSet{
    "router.reserved.bit_set",
    "Reserved bit 22 of a router's ROUTER_CS_5 and reserved bit 26 of each adapter's ADP_CS_3 read 1, so TD 8.001 "
    "fails its reserved-field check and TD 8.002 its reserved-field rows (8.2.4)."};
// ROUTER_CS_5 bit 22: reserved in every layout.
constexpr std::uint32_t kReservedBitOfRouterCs5 = 1u << 22;
const FaultSwitch kAbsentAdapterAnswersErrAdp{
    "router.adapter.absent_answers_err_adp",
    "A read of an adapter number within Max Adapter that has no adapter answers ERR_ADP instead of ERR_ADDR, so TD "
    "5.005's listing of the adapters meets an error it cannot pass (5.2.1.6)."};
const FaultSwitch kPastMaxAdapterAnswered{
    "router.control.past_max_adapter_answered",
    "A router answers a Read or Write Request for an adapter number past its Max Adapter as if the adapter were there "
    "(zeros read, a write taken and ignored) instead of dropping it with ERR_ADP, so TD 6.003 gets a response and no "
    "ERR_ADP notification (6.4.3.3.1, 6.4.3.3.2)."};
const FaultSwitch kBondingNeverEnabled{
    "router.bonding.never_enabled",
    "Bonding Enabled in the USB4 port capability never sets, so lane bonding times out polling it and fails, and "
    "the link-mode check finds the link x1 without Bonding Enabled (4.2.2.2.4, 4.1.2.3.8; TD 4.005, TD 4.009)."};

const FaultSwitch kConfigurationReadyNeverSet{
    "router.configuration_ready.never_set",
    "Device routers never set Configuration Ready after Configuration Valid, nor send its ROP_CMPLT, so TD 6.101 "
    "waits for it in vain (6.7.19, 6.7.18)."};
const FaultSwitch kLockNotSetOnDisconnect{
    "router.lock.not_set_on_disconnect",
    "A router leaves Lock clear on a downstream port's lane adapters when the port's link goes down, so requests "
    "pass to the device behind it again without unlocking and TD 6.001 gets a response where ERR_LOCK is due "
    "(6.4.3.2.7)."};
// The flash is created together with VSC 1, so with this fault the router has no flash image
// either.
const FaultSwitch kVsc1Missing{
    "router.vsc1.missing",
    "TBT3-compatible device routers list no Vendor Specific Capability 1, so the bit-banging test cannot reach "
    "the flash and aborts."};
const FaultSwitch kVsc1Misplaced{
    "router.vsc1.misplaced",
    "TBT3-compatible device routers place Vendor Specific Capability 1 at 29h instead of 28h, so TD 13.2.005's "
    "absolute-address check fails (13.6.1.2.2)."};
const FaultSwitch kVsc3PostTimeNonzero{
    "router.vsc3.post_time_nonzero",
    "Post Time Low of Vendor Specific Capability 3 of TBT3-compatible device routers comes out of reset nonzero, so "
    "TD 13.2.005's Post Time check fails (13.6.1.3.1)."};
// What Post Time Low holds at reset with the fault: a time left over from before.
constexpr std::uint32_t kStalePostTime = 0x0000C350;
const FaultSwitch kVsec6WakeEventsWrong{
    "router.vsec6.wake_events_wrong",
    "The port regions of VSEC 6 of TBT3-compatible device routers enable no wake events at reset (0 instead of "
    "140h), so TD 13.2.005's Enable Wake Events check fails (13.6.1.5.2.1)."};
const FaultSwitch kVsec6StatusOfFirstPort{
    "router.vsec6.status_of_first_port",
    "Every port region of VSEC 6 of TBT3-compatible device routers shows in TBT3-Compatible Mode the mode of the "
    "first port's link, so a second port without a link reads 1 and TD 13.2.005's second region fails "
    "(13.6.1.5.2.13)."};
const FaultSwitch kRsFecRequestsSwapped{
    "router.tbt3.rs_fec_requests_swapped",
    "A TBT3-compatible router reads its port regions' Request RS-FEC bits the wrong way round (the Gen 3 request "
    "from the Gen 2 bit, the Gen 2 request from the Gen 3 bit), so in TBT3-compatible mode at Gen 3 its Link "
    "Configuration asks for no RS-FEC where the test asked for it, and the TBT3 lane initialisation script finds "
    "the lanes without RS-FEC that the test and the link partner asked for."};
// The fixed bytes are simply not written over the image, so what shows is whatever the image holds
// there, which is erased flash unless the DROM reaches that far.
const FaultSwitch kFlashFixedValuesWrong{
    "router.flash.fixed_values_wrong",
    "The flash of TBT3-compatible device routers holds erased bytes where 00000080h at 75h, 01h at 148h and "
    "00000111h at 1A4h belong, so the bit-banging test's three fixed-value checks fail."};
const FaultSwitch kDfpFieldsKept{
    "router.disconnect.dfp_fields_kept",
    "A downstream port whose link goes down keeps its lane adapters' Link Credits Allocated, Inter-Domain Time "
    "Initiator, uni-directional mode, CLx enables, Lane Bonding and Target Link Width, so the lane disable test's "
    "defaults check (4.4.6.2.1.3, 4.4.6.2.1.1.2) and the DFP disconnect test (4.4.5.2.1.7) read the values set "
    "before."};

namespace {

// ROP_CMPLT event info: what the completed router operation set.
constexpr std::uint8_t kRopRouterReady = 1;
constexpr std::uint8_t kRopConfigurationReady = 2;

} // namespace

// layOut() reads the spec, the route, the host flag and the fabric's faults, so all four have to
// be set before it runs. Without a name in the spec a device is called after its route: the one
// behind adapter 1 of the host becomes "Device 0 0 0 0 0 0 1".
Router::Router(Fabric& fabric, const RouterSpec& spec, const Route& route, bool host)
    : m_Fabric(fabric), m_Spec(spec), m_Route(route), m_Host(host)
{
    m_Name = !spec.name.empty() ? spec.name : host ? "Host" : "Device " + route.text();
    layOut();
}

// Swaps the spec and the name without laying out again. Adapters, register reset values and the
// flash image stay as built from the earlier spec, while everything read from m_Spec afterwards
// follows the spare, so the two have to agree in ports, adapters and capabilities.
void Router::takeSpec(const RouterSpec& spare)
{
    m_Spec = spare;
    m_Name = spare.name;
}

// 0 in the spec means no product ID was chosen, and a default by variant and then by host or
// device takes its place. ROUTER_CS_0 and the DROM owner both come through here, which keeps the
// two in agreement.
std::uint16_t Router::productId() const
{
    if (m_Spec.productId != 0)
        return m_Spec.productId;
    if (m_Spec.variant == RouterVariant::Tbt3)
        return model::kTbt3ProductId;
    return m_Host ? model::kHostRouterProductId : model::kDeviceRouterProductId;
}

// Null for a number past the end and for a gap in the numbering, so callers have to check the
// result.
Adapter* Router::adapter(unsigned number) const
{
    return number < m_Adapters.size() ? m_Adapters[number].get() : nullptr;
}

// The pointer leads into m_Spec, so it does not outlast a takeSpec() call. If two entries share a
// number, the first one is returned.
const ProtocolAdapterSpec* Router::protocolSpec(unsigned number) const
{
    for (const ProtocolAdapterSpec& protocol : m_Spec.adapters)
        if (protocol.number == number)
            return &protocol;
    return nullptr;
}

// The order matters: adapters come first because Max Adapter and the DROM's adapter entries are
// derived from them, then the basic registers, then the capabilities, and last the spec's own
// power-on values, which override what was set before.
void Router::layOut()
{
    // Each USB4 port takes two lane adapters, numbered from 1: port 0 has adapters 1 and 2, port 1
    // has 3 and 4. Other methods turn a port into its lane 0 adapter with 2 * port + 1 and rely on
    // this numbering.
    const unsigned lanes = 2 * m_Spec.usb4Ports;
    unsigned top = lanes;
    // 0 in the spec means the number right after the lanes: a host with two ports gets adapter 5.
    // On a device router the value stays 0 and goes unused.
    const unsigned hostInterface = m_Host ? (m_Spec.hostInterfaceAdapter ? m_Spec.hostInterfaceAdapter : lanes + 1) : 0;
    top = std::max(top, hostInterface);
    for (const ProtocolAdapterSpec& protocol : m_Spec.adapters)
        top = std::max<unsigned>(top, protocol.number);
    // The vector is indexed by adapter number, hence one slot more than the highest number. With
    // four lanes and a protocol adapter 9 it has 10 slots, and slots 5 to 8 stay null unless
    // something else fills them.
    m_Adapters.resize(top + 1);
    for (unsigned number = 1; number <= lanes; ++number)
        m_Adapters[number] = std::make_unique<Adapter>(*this, static_cast<std::uint8_t>(number), AdapterType::Lane,
                                                       (number - 1) % 2);
    if (m_Host)
        m_Adapters[hostInterface] =
            std::make_unique<Adapter>(*this, static_cast<std::uint8_t>(hostInterface), AdapterType::HostInterface);
    // The highest-numbered USB3 Down adapter is the one left out. Its number has already counted
    // towards the top, so it stays within Max Adapter and is answered as an absent adapter, not as
    // one out of range.
    const ProtocolAdapterSpec* missing = nullptr;
    if (!m_Host && m_Fabric.fault(kUsb3DownAdapterMissing))
        for (const ProtocolAdapterSpec& protocol : m_Spec.adapters)
            if (protocol.type == AdapterType::Usb3Down && (!missing || protocol.number > missing->number))
                missing = &protocol;
    for (const ProtocolAdapterSpec& protocol : m_Spec.adapters) {
        if (&protocol == missing)
            continue;
        m_Adapters[protocol.number] = std::make_unique<Adapter>(*this, protocol.number, protocol.type);
        if (protocol.type == AdapterType::DpIn || protocol.type == AdapterType::DpOut)
            m_Adapters[protocol.number]->attachDp(protocol);
    }
    m_UpstreamAdapter = static_cast<std::uint8_t>(m_Host ? hostInterface : m_Spec.upstreamAdapter);

    const bool tbt3 = m_Spec.variant == RouterVariant::Tbt3;
    m_Space.extend(model::kRouterBasicDwords);
    m_Space.define(0, kRouterRegisters);
    m_Space.setReset(ROUTER_CS_0, Make(ROUTER_CS_0_VENDOR_ID_MASK, m_Spec.vendorId) |
                                      Make(ROUTER_CS_0_PRODUCT_ID_MASK, productId()));
    // The capability list starts at the TMU here; layOutVendorCapabilities() later replaces just
    // this pointer when the TMU is to come last.
    m_Space.setReset(ROUTER_CS_1, Make(ROUTER_CS_1_NEXT_CAP_MASK, model::kRouterTmuCapability) |
                                      Make(ROUTER_CS_1_UPSTREAM_ADAPTER_MASK, m_UpstreamAdapter) |
                                      Make(ROUTER_CS_1_MAX_ADAPTER_MASK, maxAdapter()));
    const std::uint32_t versionByte = tbt3 ? model::kTbt3VersionByte
                                           : m_Spec.version >= 2 ? USB4_VERSION_2_0 : USB4_VERSION_1_0;
    m_Space.setReset(ROUTER_CS_4, Make(ROUTER_CS_4_NOTIFICATION_TIMEOUT_MASK, model::kNotificationTimeoutReset) |
                                      Make(ROUTER_CS_4_USB4_VERSION_MASK, versionByte));
    m_Space.setReset(ROUTER_CS_6, m_Spec.tbt3NotSupported ? ROUTER_CS_6_TNS : 0);
    if (reservedBitsSet())
        m_Space.setReset(ROUTER_CS_5, m_Space.value(ROUTER_CS_5) | kReservedBitOfRouterCs5);
    // The 64-bit UUID is split with its upper half in ROUTER_CS_7 and its lower half in
    // ROUTER_CS_8. It is derived from the same DROM spec and owner as the flash image. The owner
    // lists the adapters, so they have to exist by now.
    const std::uint64_t uuid = DromUuid(m_Spec.drom, dromOwner());
    m_Space.setReset(ROUTER_CS_7, static_cast<std::uint32_t>(uuid >> 32));
    m_Space.setReset(ROUTER_CS_8, static_cast<std::uint32_t>(uuid));
    layOutVendorCapabilities();
    // Has to come after the capabilities are laid out, because RouterTmu::LayOut() sets up the TMU
    // registers and this replaces one of its reset values.
    if (m_Fabric.fault(kAveragingNotDefault))
        m_Space.setReset(model::kRouterTmuCapability + TMU_RTR_CS_15, 0);
    // Adapter 0 stands for the router's own space. A value for an adapter the router does not have
    // is skipped silently, including one left out by a fault.
    for (const PowerOnValue& chosen : m_Spec.powerOnValues) {
        if (chosen.adapter == 0)
            m_Space.setReset(chosen.address, chosen.value);
        else if (Adapter* target = adapter(chosen.adapter))
            target->setPowerOnValue(chosen.address, chosen.value);
    }
}

// The TMU first, then VSC 1, VSC 3 and VSEC 6, as far as the router has them.
void Router::layOutVendorCapabilities()
{
    const bool device = !m_Host;
    const bool vsc1Listed = m_Spec.tbt3Compatible && !(device && m_Fabric.fault(kVsc1Missing));
    // 0 means there is no VSC 1, and the same convention holds for m_Vsec6. Both double as the
    // capability's address, so code that uses them has to test for 0, or for m_Flash, before
    // adding an offset.
    m_Vsc1 = vsc1Listed ? static_cast<std::uint16_t>(model::kRouterVsc1Capability +
                                                     (device && m_Fabric.fault(kVsc1Misplaced) ? 1 : 0))
                        : 0;
    const bool compatible = m_Spec.tbt3Compatible;
    m_Vsec6 = !hasVsec6() ? 0 : compatible ? model::kCompatibleVsec6Capability : model::kRouterVsec6Capability;
    const std::uint32_t vsec6Dwords = m_Vsec6 ? model::Vsec6Dwords(m_Spec.usb4Ports) : 0;
    const std::uint16_t vsc3 = compatible ? model::kRouterVsc3Capability : 0;
    // The bench file's vendor capabilities come last, one after the other.
    std::uint16_t vendor = m_Vsec6 ? static_cast<std::uint16_t>(m_Vsec6 + vsec6Dwords) : model::kRouterVendorCapabilities;
    // The next pointers are worked out from the end of the list backwards, each falling through to
    // the next capability that exists. A compatible router without VSEC 6 but with vendor
    // capabilities gets TMU, VSC 1, VSC 3, then the first vendor capability.
    const std::uint16_t firstVendor = m_Spec.vendorCapabilities.empty() ? 0 : vendor;
    const std::uint16_t afterVsc3 = m_Vsec6 ? m_Vsec6 : firstVendor;
    const std::uint16_t afterVsc1 = vsc3 ? vsc3 : afterVsc3;
    // With the fault, the vendor capabilities come first and the TMU capability ends the list.
    const bool tmuLast = !m_Vsc1 && !m_Vsec6 && firstVendor != 0 && m_Fabric.fault(kTmuNotFirst);
    if (tmuLast)
        m_Space.setReset(ROUTER_CS_1, fields::Replace(m_Space.value(ROUTER_CS_1), ROUTER_CS_1_NEXT_CAP_MASK, firstVendor));
    // If VSC 1 is not listed, the TMU points straight at what would have followed it, so the list
    // stays connected.
    RouterTmu::LayOut(m_Space, model::kRouterTmuCapability, tmuLast ? 0 : m_Vsc1 ? m_Vsc1 : afterVsc1, m_Spec.tmu);

    if (vsc3)
        layOutVsc3(vsc3, afterVsc3);
    if (m_Vsc1) {
        // All dwords start as read-only zeros, and the lines below then open or fill the ones that
        // differ. This has to come first, or it would wipe them.
        for (std::uint16_t i = 0; i < model::kVsc1Dwords; ++i)
            m_Space.define(m_Vsc1 + i, 0, 0);
        m_Space.setReset(m_Vsc1, CapabilityHeader(CapabilityId::Vendor, afterVsc1) | Make(VSEC_ID_MASK, VSC1_ID) |
                                     Make(VSEC_LENGTH_MASK, model::kVsc1Dwords));
        m_Space.define(m_Vsc1 + VSC1_BIT_BANGING, 0, VSC1_LINES | VSC1_BIT_BANGING_ENABLE);
        m_Space.setReset(m_Vsc1 + VSC1_DROM_ADDRESS, Make(VSC1_DROM_ADDRESS_MASK, model::kFlashDromAddress));
        // The flash starts as erased bytes and the DROM is copied in at the address that VSC 1
        // announces. A DROM too long for the rest of the flash is cut off at its end.
        std::vector<std::uint8_t> image(model::kFlashBytes, model::kFlashErased);
        const std::vector<std::uint8_t> drom = DromImage(m_Spec.drom, dromOwner(), dromFaults());
        std::copy_n(drom.begin(), std::min(drom.size(), image.size() - model::kFlashDromAddress),
                    image.begin() + model::kFlashDromAddress);
        // Written after the DROM, so the fixed bytes win if the two overlap.
        if (!(!m_Host && m_Fabric.fault(kFlashFixedValuesWrong)))
            for (const FlashFixedByte& fixed : kFlashFixedBytes)
                image[fixed.address] = fixed.value;
        m_Flash.emplace(std::move(image));
    }
    if (m_Vsec6) {
        // An extended VSEC: header with next pointer and length 0, then its own;
        // a common region, then one region per USB4 port.
        const std::uint32_t dwords = vsec6Dwords;
        m_Space.extend(m_Vsec6 + dwords);
        // The first three dwords, two of header and one describing the regions, are read-only. The
        // rest takes any write until the loop below narrows single dwords.
        for (std::uint32_t i = 0; i < dwords; ++i)
            m_Space.define(static_cast<std::uint16_t>(m_Vsec6 + i), 0, i < 3 ? 0 : 0xFFFFFFFF);
        // The next pointer in the ordinary header stays 0; the real one sits in the second dword
        // along with the length. A list walker has to read the extended header to find the first
        // vendor capability.
        m_Space.setReset(m_Vsec6, CapabilityHeader(CapabilityId::Vendor, 0) | Make(VSEC_ID_MASK, VSEC6_ID));
        m_Space.setReset(m_Vsec6 + 1, Make(VSEC_EXT_LENGTH_MASK, dwords) | Make(VSEC_EXT_NEXT_MASK, firstVendor));
        m_Space.setReset(m_Vsec6 + VSEC6_REGIONS, Make(VSEC6_REGION_COUNT_MASK, m_Spec.usb4Ports) |
                                                      Make(VSEC6_FIRST_REGION_MASK, model::kVsec6FirstRegion) |
                                                      Make(VSEC6_REGION_SIZE_MASK, model::kVsec6RegionSize));
        for (unsigned port = 0; port < m_Spec.usb4Ports; ++port) {
            const auto region = static_cast<std::uint16_t>(m_Vsec6 + model::kVsec6FirstRegion +
                                                           port * model::kVsec6RegionSize);
            m_Space.define(region + VSEC6_PORT_PRESENT, Make(VSEC6_PORT_PRESENT_MASK, model::kVsec6PortPresent),
                           ~VSEC6_PORT_PRESENT_MASK);
            m_Space.define(region + VSEC6_RS_FEC, VSEC6_RS_FEC_RESET, 0xFFFFFFFF);
            // Wake events and the TBT3 mode bit are set up for TBT3-compatible routers only; for
            // others these dwords stay plain writable storage.
            if (!compatible)
                continue;
            const bool wakeFault = device && m_Fabric.fault(kVsec6WakeEventsWrong);
            m_Space.define(region + VSEC6_PORT_CONTROL, Make(VSEC6_WAKE_EVENTS_MASK, wakeFault ? 0 : model::kVsec6WakeEvents),
                           0xFFFFFFFF);
            // The mode bit is closed to writes because readRouterSpace() works it out from the
            // link at each read.
            m_Space.define(region + VSEC6_PORT_STATUS, 0, ~VSEC6_TBT3_MODE);
        }
    }
    // The bench file's vendor capabilities, read-only beyond their headers.
    for (std::size_t i = 0; i < m_Spec.vendorCapabilities.size(); ++i) {
        const VendorCapabilitySpec& capability = m_Spec.vendorCapabilities[i];
        const std::uint16_t end = tmuLast ? model::kRouterTmuCapability : 0;
        // Each capability points to the one placed directly after it: one of 4 dwords at address A
        // gives A + 4. The last holds 0, or the TMU's address when the TMU ends the list.
        const auto next = static_cast<std::uint16_t>(i + 1 < m_Spec.vendorCapabilities.size() ? vendor + capability.dwords : end);
        m_Space.extend(vendor + capability.dwords);
        for (std::uint16_t k = 0; k < capability.dwords; ++k)
            m_Space.define(vendor + k, 0, 0);
        const std::uint32_t id = Make(VSEC_ID_MASK, capability.id);
        // An extended capability keeps its length and next pointer in a second header dword, so
        // its size in the spec has to be at least 2 dwords.
        if (capability.extended) {
            m_Space.setReset(vendor, CapabilityHeader(CapabilityId::Vendor, 0) | id);
            m_Space.setReset(vendor + 1, Make(VSEC_EXT_LENGTH_MASK, capability.dwords) | Make(VSEC_EXT_NEXT_MASK, next));
        } else {
            m_Space.setReset(vendor, CapabilityHeader(CapabilityId::Vendor, next) | id |
                                         Make(VSEC_LENGTH_MASK, capability.dwords));
        }
        vendor = static_cast<std::uint16_t>(vendor + capability.dwords);
    }
}

DromOwner Router::dromOwner() const
{
    // The adapter list stays empty unless the router is TBT3-compatible; the other fields are
    // filled for every router.
    DromOwner owner{m_Route, m_Spec.vendorId, productId(), m_Host, hasVsec6(), {}};
    if (!m_Spec.tbt3Compatible)
        return owner;
    // One entry per adapter number up to Max Adapter: the lane and PCIe adapters and DP by their kind, every
    // other number unused.
    for (unsigned number = 1; number < m_Adapters.size(); ++number) {
        const Adapter* adapter = m_Adapters[number].get();
        Tbt3AdapterEntry entry;
        entry.number = static_cast<std::uint8_t>(number);
        if (!adapter) {
            entry.kind = Tbt3AdapterKind::Unused;
        } else if (adapter->isLane()) {
            entry.kind = Tbt3AdapterKind::Lane;
            entry.lane = static_cast<std::uint8_t>(adapter->lane());
            // Lane 0 has the odd number and its partner the next one, so adapter 3 names 4 as its
            // other lane and adapter 4 names 3.
            entry.otherLane = static_cast<std::uint8_t>(adapter->lane() == 0 ? number + 1 : number - 1);
            entry.dualLane = true;
        } else if (adapter->type() == AdapterType::PcieUp) {
            entry.kind = Tbt3AdapterKind::PcieUp;
        } else if (adapter->type() == AdapterType::PcieDown) {
            entry.kind = Tbt3AdapterKind::PcieDown;
        } else if (adapter->type() == AdapterType::DpIn || adapter->type() == AdapterType::DpOut) {
            entry.kind = Tbt3AdapterKind::Dp;
        } else {
            entry.kind = Tbt3AdapterKind::Unused;
        }
        owner.adapters.push_back(entry);
    }
    return owner;
}

DromFaults Router::dromFaults() const
{
    // A host router's DROM has none of these faults, whatever is switched on.
    const auto on = [this](const FaultSwitch& fault) { return !m_Host && m_Fabric.fault(fault); };
    const bool tbt3Compatible = m_Spec.tbt3Compatible;
    // The values are matched to the fields of DromFaults by position, so their order has to follow
    // the struct's declaration. The three TBT3 faults also need a TBT3-compatible router, the kind
    // whose DROM owner lists adapters.
    return {on(kDromZeroLengthEntry),
            on(kDromUnterminatedName),
            on(kDromBadCrc),
            tbt3Compatible && on(kDromTbt3LaneEntryMissing),
            tbt3Compatible && on(kDromUuidMismatch),
            tbt3Compatible && on(kDromTbt3VendorMismatch),
            on(kDromSiliconVendorId)};
}

// VSC 3: the posted times and Time Disruption are software's, the rest reads 0.
void Router::layOutVsc3(std::uint16_t at, std::uint16_t next)
{
    m_Space.extend(at + model::kVsc3Dwords);
    for (std::uint16_t i = 0; i < model::kVsc3Dwords; ++i)
        m_Space.define(at + i, 0, 0);
    m_Space.setReset(at, CapabilityHeader(CapabilityId::Vendor, next) | Make(VSEC_ID_MASK, VSC3_ID) |
                             Make(VSEC_LENGTH_MASK, model::kVsc3Dwords));
    // Four dwords from the posted local time onwards become writable; the loop above had made them
    // read-only.
    for (std::uint16_t i = 0; i < 4; ++i)
        m_Space.define(at + VSC3_POST_LOCAL_TIME + i, 0, 0xFFFFFFFF);
    // Set after the loop above has defined the dword, since defining it again would put the reset
    // value back to 0.
    if (!m_Host && m_Fabric.fault(kVsc3PostTimeNonzero))
        m_Space.setReset(at + VSC3_POST_TIME, kStalePostTime);
    m_Space.define(at + VSC3_TIME_DISRUPTION_DWORD, 0, VSC3_TIME_DISRUPTION);
}

// Gives a dword of the port region that belongs to a lane 0 adapter. The result is empty without
// VSEC 6, for another router's adapter, for a lane 1 or protocol adapter, and for a port past the
// last. Callers decide what an empty result means.
std::optional<std::uint32_t> Router::vsec6PortDword(const Adapter& lane0, std::uint16_t field) const
{
    if (!m_Vsec6 || &lane0.router() != this || !lane0.isLane() || lane0.lane() != 0)
        return std::nullopt;
    // Reverses the numbering of the lanes: adapter 1 gives port 0 and adapter 3 gives port 1.
    const unsigned port = (lane0.number() - 1u) / 2;
    if (port >= m_Spec.usb4Ports)
        return std::nullopt;
    return m_Space.value(m_Vsec6 + model::kVsec6FirstRegion + port * model::kVsec6RegionSize + field);
}

// A port without a region is never held in reset.
bool Router::vsecPortResetHeld(const Adapter& lane0) const
{
    const std::optional<std::uint32_t> reset = vsec6PortDword(lane0, VSEC6_PORT_RESET);
    return reset && (*reset & VSEC6_PORT_RESET_DPR) != 0;
}

// With no port region there is no request bit to consult, and the answer is yes, so RS-FEC is not
// withheld on that account.
bool Router::vsecRsFecRequested(const Adapter& lane0, unsigned generation) const
{
    const std::optional<std::uint32_t> requests = vsec6PortDword(lane0, VSEC6_RS_FEC);
    if (!requests)
        return true;
    // The inequality works as an exclusive or. Without the fault, generation 3 selects the Gen 3
    // bit and any other generation the Gen 2 bit; with it, the choice is reversed.
    const bool gen3 = (generation == 3) != (m_Spec.tbt3Compatible && m_Fabric.fault(kRsFecRequestsSwapped));
    return (*requests & (gen3 ? VSEC6_RS_FEC_GEN3 : VSEC6_RS_FEC_GEN2)) != 0;
}

// The reverse of vsec6PortDword(): finds which port's region has the given field at this router
// space offset, or nothing if the offset is some other register.
std::optional<std::uint32_t> Router::vsec6PortOf(std::uint32_t offset, std::uint16_t field) const
{
    const std::uint32_t first = m_Vsec6 + model::kVsec6FirstRegion;
    // The check against the first region has to come before the subtraction, which is unsigned and
    // would wrap round for a lower offset.
    if (!m_Vsec6 || offset < first || (offset - first) % model::kVsec6RegionSize != field)
        return std::nullopt;
    const std::uint32_t port = (offset - first) / model::kVsec6RegionSize;
    if (port >= m_Spec.usb4Ports)
        return std::nullopt;
    return port;
}

// A port region's Downstream Port Reset takes that port's link down while it is 1.
void Router::vsec6Written(std::uint32_t offset, std::uint32_t old, Clock::time_point now)
{
    const std::optional<std::uint32_t> port = vsec6PortOf(offset, VSEC6_PORT_RESET);
    if (!port)
        return;
    Adapter* lane0 = adapter(2 * *port + 1);
    const bool held = (m_Space.value(offset) & VSEC6_PORT_RESET_DPR) != 0;
    // Acts only when the bit changes, so writing the same value again neither takes the link down
    // twice nor brings it up again.
    if (lane0 && held != ((old & VSEC6_PORT_RESET_DPR) != 0))
        m_Fabric.vsecPortResetWritten(*lane0, held, now);
}

// Returns the router to its reset state without laying it out again. Clearing the two ready times
// makes Router Ready and Configuration Ready read 0 until the connection manager sets the valid
// bits anew. Adapters listed as locked in the spec are told to start locked.
void Router::powerOn(Clock::time_point now)
{
    m_Space.reset();
    m_Tmu.reset(now, m_Spec.tmu.clockOffsetPpm);
    m_Operations.powerOn();
    m_Sequence.powerOn();
    m_RouterReadyAt.reset();
    m_ConfigurationReadyAt.reset();
    if (m_Flash)
        m_Flash->powerOn();
    for (const auto& adapter : m_Adapters)
        if (adapter)
            adapter->powerOn(std::find(m_Spec.lockedAdapters.begin(), m_Spec.lockedAdapters.end(),
                                       adapter->number()) != m_Spec.lockedAdapters.end(),
                             now);
}

// Powers the router on again but carries over the target speed of every lane and the RS-FEC
// requests of every port. With loseLinkSettings it amounts to a plain powerOn().
void Router::resetKeepingLinkSettings(Clock::time_point now, bool loseLinkSettings)
{
    struct Kept {
        Adapter* adapter;
        std::uint16_t offset;
        std::uint32_t mask;
        std::uint32_t value;
    };
    std::vector<Kept> kept;
    for (const auto& adapter : m_Adapters) {
        if (!adapter || !adapter->isLane())
            continue;
        kept.push_back({adapter.get(), kLaneControlDword, LANE_ADP_CS_1_TARGET_SPEED_MASK, 0});
        // The RS-FEC requests belong to the port, so they are taken from its lane 0 adapter alone.
        if (adapter->lane() == 0)
            kept.push_back({adapter.get(), kPortControlDword, PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3, 0});
    }
    // The values have to be read before powerOn() resets the registers. Each is cut to its mask,
    // and the same mask limits what is put back, so neighbouring fields keep their reset values.
    for (Kept& setting : kept)
        setting.value = setting.adapter->stored(setting.offset) & setting.mask;
    powerOn(now);
    if (loseLinkSettings)
        return;
    for (const Kept& setting : kept)
        setting.adapter->keep(setting.offset, setting.value, setting.mask);
}

void Router::portLinkLost(Adapter& lane0)
{
    // The router below powers on whole; the port's lanes keep only what is not the link's. A
    // Thunderbolt 3 router has no Lock bit to set (connection managers leave its ports unlocked).
    const bool lock = m_Spec.variant != RouterVariant::Tbt3 && !m_Fabric.fault(kLockNotSetOnDisconnect);
    // The argument has to be the port's lane 0 adapter, as the partner is found by adding 1 to its
    // number. For port 1 this handles adapters 3 and 4.
    for (const unsigned lane : {0u, 1u})
        if (Adapter* adapter = this->adapter(lane0.number() + lane); adapter && adapter->isLane()) {
            if (!m_Fabric.fault(kDfpFieldsKept))
                adapter->reloadLinkFields();
            if (lock)
                adapter->lock();
        }
}

bool Router::topologyIdValid() const
{
    return (m_Space.value(ROUTER_CS_3) & ROUTER_CS_3_VALID) != 0;
}

std::uint32_t Router::notificationTimeoutMs() const
{
    return fields::Get(m_Space.value(ROUTER_CS_4), ROUTER_CS_4_NOTIFICATION_TIMEOUT_MASK);
}

// An adapter number past Max Adapter is no adapter at all; one within it that
// has no adapter is an address the router does not implement.
AccessResult Router::adapterFor(const ConfigHeader& header, Adapter*& target) const
{
    // Leaves the target unset when it returns an error; an empty result means success and a target
    // that is not null.
    if (header.adapter > maxAdapter())
        return AccessError{EventCode::ERR_ADP, header.adapter};
    target = adapter(header.adapter);
    // An adapter that exists but is not shown to connection managers is answered exactly like one
    // that does not exist.
    if (!target || !ShownToConnectionManager(*this, *target))
        return AccessError{m_Fabric.fault(kAbsentAdapterAnswersErrAdp) ? EventCode::ERR_ADP : EventCode::ERR_ADDR,
                           header.adapter};
    return std::nullopt;
}

AccessResult Router::read(const ConfigHeader& header, std::vector<std::uint32_t>& out, Clock::time_point now)
{
    if (header.space == Space::Router) {
        // The whole range is checked before the first dword is read, so a refused read adds
        // nothing to the output and sets off none of the side effects in readRouterSpace().
        if (!m_Space.contains(header.address, header.size))
            return AccessError{EventCode::ERR_ADDR, header.adapter};
        for (std::uint32_t i = 0; i < header.size; ++i)
            out.push_back(readRouterSpace(header.address + i, now));
        return std::nullopt;
    }
    if (header.adapter > maxAdapter() && m_Fabric.fault(kPastMaxAdapterAnswered)) {
        out.assign(header.size, 0);
        return std::nullopt;
    }
    Adapter* target = nullptr;
    if (const AccessResult refused = adapterFor(header, target))
        return refused;
    return target->read(header.space, header.address, header.size, out, now);
}

AccessResult Router::write(const ConfigHeader& header, std::span<const std::uint32_t> data, Clock::time_point now)
{
    if (header.space == Space::Router) {
        if (!m_Space.contains(header.address, static_cast<std::uint32_t>(data.size())))
            return AccessError{EventCode::ERR_ADDR, header.adapter};
        // Each dword takes effect before the next one is stored. A single request that covers
        // ROUTER_CS_3 and ROUTER_CS_5 therefore starts Router Ready first and Configuration Ready
        // second.
        for (std::uint32_t i = 0; i < data.size(); ++i) {
            const std::uint32_t old = m_Space.write(header.address + i, data[i]);
            routerSpaceWritten(header.address + i, old, now);
        }
        // Tunnels are brought up to date once, after the last dword, so they do not see a request
        // half applied.
        m_Fabric.followTunnels(now);
        return std::nullopt;
    }
    if (header.adapter > maxAdapter() && m_Fabric.fault(kPastMaxAdapterAnswered))
        return std::nullopt;
    Adapter* target = nullptr;
    if (const AccessResult refused = adapterFor(header, target))
        return refused;
    const AccessResult result = target->write(header.space, header.address, data, now);
    // Done whether or not the adapter accepted the write; the adapter's own result is still what
    // the caller gets.
    m_Fabric.followTunnels(now);
    return result;
}

// A read can change state here: it may collect adapter counters or start a statistics pass, so it
// is not interchangeable with m_Space.value(), which returns just the stored dword.
std::uint32_t Router::readRouterSpace(std::uint32_t offset, Clock::time_point now)
{
    const std::uint32_t tmu = model::kRouterTmuCapability;
    // Reading this one TMU register first has every adapter upload its counters.
    if (offset == tmu + TMU_RTR_CS_4)
        for (const std::unique_ptr<Adapter>& adapter : m_Adapters)
            if (adapter)
                adapter->uploadCounters();
    if (offset >= tmu && offset < tmu + kTmuRouterDwords) {
        // The statistics have to be handed over before m_Tmu.read() below, so that this same read
        // can already show them.
        if (m_Tmu.startsStatisticsPass(offset - tmu))
            m_Fabric.giveTmuStatistics(*this, now);
        return m_Tmu.read(m_Space, model::kRouterTmuCapability, offset - tmu, now, tmuFaults());
    }
    std::uint32_t value = m_Space.value(offset);
    if (offset == ROUTER_CS_6) {
        const bool readyFault = !m_Host && m_Fabric.fault(kRouterReadyNeverSet);
        // No timer sets the bit: it reads 1 once the recorded time is reached. With a delay of 100
        // microseconds, a read after 99 gives 0 and one after 100 gives 1.
        value = fields::Flag(value, ROUTER_CS_6_RR, !readyFault && m_RouterReadyAt && now >= *m_RouterReadyAt);
        const bool configurationFault = !m_Host && m_Fabric.fault(kConfigurationReadyNeverSet);
        value = fields::Flag(value, ROUTER_CS_6_CR,
                             !configurationFault && m_ConfigurationReadyAt && now >= *m_ConfigurationReadyAt);
    } else if (offset == ROUTER_CS_COMMAND) {
        value = m_Operations.command(value, now);
    } else if (m_Flash && offset == m_Vsc1 + std::uint32_t{VSC1_BIT_BANGING}) {
        value = fields::Flag(value, VSC1_FL_DO, m_Flash->dataOut());
    } else if (const std::optional<std::uint32_t> port = m_Spec.tbt3Compatible ? vsec6PortOf(offset, VSEC6_PORT_STATUS)
                                                                               : std::nullopt) {
        // Each region shows its own port's link. With the fault the port is always 0, so adapter 1
        // is looked up for every region.
        const std::uint32_t shown = !m_Host && m_Fabric.fault(kVsec6StatusOfFirstPort) ? 0 : *port;
        const Adapter* lane0 = adapter(static_cast<std::uint8_t>(2 * shown + 1));
        const Link* link = lane0 ? lane0->link() : nullptr;
        // Reads 1 only while the link is up and in TBT3 mode; a port without a link reads 0.
        value = fields::Flag(value, VSEC6_TBT3_MODE, link && link->up(now) && link->tbt3Mode());
    }
    return value;
}

void Router::routerSpaceWritten(std::uint32_t offset, std::uint32_t old, Clock::time_point now)
{
    const std::uint32_t value = m_Space.value(offset);
    const bool v2 = m_Spec.variant == RouterVariant::Usb4 && m_Spec.version >= 2;
    if (offset == ROUTER_CS_3) {
        const bool wasValid = (old & ROUTER_CS_3_VALID) != 0;
        // Only the change of Valid from 0 to 1 counts. Clearing it leaves the Router Ready time in
        // place, so setting it again finds the router ready and just repeats the notification
        // where one is due.
        if (!wasValid && (value & ROUTER_CS_3_VALID) != 0) {
            // With the TNS bit set, Router Ready still comes but is not announced with ROP_CMPLT.
            const bool tns = (m_Space.value(ROUTER_CS_6) & ROUTER_CS_6_TNS) != 0;
            const bool readyFault = !m_Host && m_Fabric.fault(kRouterReadyNeverSet);
            ready(m_RouterReadyAt, kRopRouterReady, v2 && !tns && !readyFault, now, m_Spec.routerReadyTime);
        }
    } else if (offset == ROUTER_CS_5) {
        // Clears the tunneling enables in the stored register only. The local value keeps them,
        // which does no harm, as only the CV bit is taken from it below.
        if (!m_Host && m_Fabric.fault(kTunnelingEnableClears))
            m_Space.set(ROUTER_CS_5, value & ~(ROUTER_CS_5_PTO | ROUTER_CS_5_UTO));
        const bool wasValid = (old & ROUTER_CS_5_CV) != 0;
        const bool valid = (value & ROUTER_CS_5_CV) != 0;
        if (!wasValid && valid)
            ready(m_ConfigurationReadyAt, kRopConfigurationReady,
                  v2 && !(!m_Host && m_Fabric.fault(kConfigurationReadyNeverSet)), now, m_Spec.configurationReadyTime);
        else if (wasValid && !valid)
            m_ConfigurationReadyAt.reset();
    } else if (offset == ROUTER_CS_COMMAND) {
        m_Operations.commandWritten(m_Space, now);
    } else if (offset >= model::kRouterTmuCapability && offset < model::kRouterTmuCapability + kTmuRouterDwords) {
        // Time synchronisation is followed up after the TMU has taken in the write, so it works
        // from the new settings.
        m_Tmu.written(m_Space, model::kRouterTmuCapability, offset - model::kRouterTmuCapability, now, tmuFaults());
        m_Fabric.followTimeSync(*this, now);
    } else if (m_Flash && offset == m_Vsc1 + std::uint32_t{VSC1_BIT_BANGING}) {
        m_Flash->written(value);
    } else if (m_Vsec6 && offset > m_Vsec6) {
        // Any later offset arrives here, including those of vendor capabilities placed after VSEC
        // 6; vsec6Written() ignores all but the port reset dwords.
        vsec6Written(offset, old, now);
    }
}

// Sets a ready bit `delay` from now unless it is set or on its way, and
// reports it with ROP_CMPLT when `notify` asks (when the bit becomes set, or
// at once when it already is).
void Router::ready(std::optional<Clock::time_point>& when, std::uint8_t ropInfo, bool notify, Clock::time_point now,
                   std::chrono::microseconds delay)
{
    // A time already set is kept, so a repeated call neither delays nor restarts the bit.
    if (!when)
        when = now + delay;
    if (!notify || m_Fabric.faultAt(*this, kRopCmpltMissing))
        return;
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(EventCode::ROP_CMPLT);
    fields.eventInfo = ropInfo;
    // The later of the two times is used, so a notification is never dated in the past. If the bit
    // was due at 5 ms and the call comes at 8 ms, it goes out at 8 ms; if due at 12 ms, at 12 ms.
    m_Fabric.notify(*this, fields, std::max(*when, now));
}

TmuFaults Router::tmuFaults() const
{
    // The first and last faults spare the host router; the two in the middle apply to it as well.
    return {.neverTaken = !m_Host && m_Fabric.fault(kPostTimeNotCleared),
            .takenEarly = m_Fabric.fault(kPostTakenEarly),
            .localTimeIgnored = m_Fabric.fault(kPostLocalTimeIgnored),
            .localTimeFast = !m_Host && m_Fabric.fault(kLocalTimeFast)};
}

TmuTime Router::tmuLocalTime(Clock::time_point at, Clock::time_point now)
{
    // Brings the TMU up to the present first, so that the local time for the asked moment reflects
    // everything that has taken effect by now.
    m_Tmu.follow(m_Space, model::kRouterTmuCapability, now, tmuFaults());
    return m_Tmu.localTime(at);
}

std::optional<TmuTime> Router::tmuComputationTimeStamp() const
{
    const TmuTime stamp = RouterTmu::StoredTimeStamp(m_Space, model::kRouterTmuCapability);
    // A stored stamp of all zeros counts as no stamp.
    if (stamp.ns == 0 && stamp.fraction == 0)
        return std::nullopt;
    return stamp;
}

void Router::storeTmuStatistics(const TmuStatistics& statistics)
{
    RouterTmu::Store(m_Space, model::kRouterTmuCapability, statistics);
}

bool Router::pcieTunnelingOn() const
{
    return (m_Space.value(ROUTER_CS_5) & ROUTER_CS_5_PTO) != 0;
}

bool Router::usb3TunnelingOn() const
{
    return (m_Space.value(ROUTER_CS_5) & ROUTER_CS_5_UTO) != 0;
}

bool Router::bondingFaulted() const
{
    // Applies to every router, the host included.
    return m_Fabric.fault(kBondingNeverEnabled);
}

bool Router::pendingFaulted() const
{
    return m_Fabric.fault(kPendingStuck);
}

void Router::describe(std::ostream& out, const std::string& indent) const
{
    out << indent << '[' << m_Name << "] route " << m_Route.text() << ", ";
    if (m_Spec.variant == RouterVariant::Tbt3)
        out << "TBT3 router";
    else
        out << "USB4 version " << m_Spec.version << (m_Spec.tbt3Compatible ? " TBT3-compatible" : "") << " router";
    // Vendor and product are printed in hex, and the stream is set back to decimal at once, or the
    // adapter numbers and sizes after them would come out in hex too.
    out << ", vendor 0x" << std::hex << m_Spec.vendorId << ", product 0x" << productId() << std::dec
        << ", upstream adapter " << unsigned(m_UpstreamAdapter);
    // Mentioned only when the spec brings its own DROM image; a generated DROM is not listed.
    if (!m_Spec.drom.image.empty())
        out << ", DROM " << m_Spec.drom.image.size() << " bytes";
    if (m_Spec.sideband == SidebandChannel::Tbt3)
        out << ", no USB4 sideband channel";
    const ClxSupport& clx = m_Spec.clx;
    // Says nothing when all three states are supported. With CL0s and CL1 alone it prints "CLx
    // CL0s CL1 only", and with none of them "CLx none".
    if (!clx.cl0s || !clx.cl1 || !clx.cl2)
        out << ", CLx" << (clx.cl0s ? " CL0s" : "") << (clx.cl1 ? " CL1" : "") << (clx.cl2 ? " CL2" : "")
            << (clx.any() ? " only" : " none");
    out << '\n' << indent << "  adapters:";
    const char* separator = " ";
    for (const auto& adapter : m_Adapters) {
        if (!adapter)
            continue;
        out << separator;
        adapter->describe(out);
        separator = "; ";
    }
    out << '\n';
}

bool Router::reservedBitsSet() const { return m_Fabric.fault(kReservedBitSet); }

} // namespace fabric
