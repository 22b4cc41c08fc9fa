#include "benchsim/pci/PciPortFaults.h"

#include "benchsim/FaultSwitch.h"

namespace {

const FaultSwitch kPtmNoResponder{
    "pci_tree.ptm.no_responder",
    "Switch ports report no PTM Responder capability, so the PTM test fails requirement 11.2.4.1 on the responder "
    "role."};
const FaultSwitch kPtmRootSelectIgnored{
    "pci_tree.ptm.root_select_ignored",
    "PTM Root Select is read-only 0 on every function, so a device router never acts as parameter generator and the "
    "PTM test fails requirement 11.2.4.1.1."};
const FaultSwitch kMaxSpeedGen2{
    "pci_tree.link.max_speed_gen2",
    "Root and switch ports declare a Max Link Speed of 5.0 GT/s in Link Capabilities, so the supported tunnel speed "
    "test fails requirement 11.2.1.1."};
const FaultSwitch kL0sSupported{
    "pci_tree.aspm.l0s_supported",
    "Root and switch ports declare ASPM L0s support beside L1 in Link Capabilities, so the unsupported LTSSM states "
    "test fails requirement 11.2.1.2.2."};
const FaultSwitch kL1SubstatesPresent{
    "pci_tree.l1ss.present",
    "Root and switch ports have an L1 PM Substates extended capability, so the unsupported LTSSM states test fails "
    "requirement 11.2.1.2.2."};
const FaultSwitch kPayload256{
    "pci_tree.payload.mps_256",
    "Ports that should support 128-byte payloads only declare 256 bytes in Device Capabilities, so the max payload "
    "size test fails requirement 11.2.3.1 on a version 1 router."};
const FaultSwitch kLtrNotDefault{
    "pci_tree.ltr.not_default",
    "LTR capabilities power on with a Max Snoop and Max No-Snoop Latency set, and a secondary bus reset brings them "
    "back, so the LTR test fails requirement 11.2.3.2."};
const FaultSwitch kAcsNotDefault{
    "pci_tree.acs.not_default",
    "ACS capabilities power on with Source Validation supported and enabled, and a secondary bus reset brings it "
    "back, so the ACS support test fails requirement 11.2.3.4."};
const FaultSwitch kFpbNotDefault{
    "pci_tree.fpb.not_default",
    "FPB capabilities power on declaring the RID decode mechanism, so the FPB support test fails requirement "
    "11.2.3.5."};

// 5.0 GT/s; what each not-default fault leaves after the header.
constexpr std::uint8_t kLinkSpeedGen2 = 2;
constexpr std::uint32_t kLtrLatencies = 0x10031003;
constexpr std::uint32_t kAcsSourceValidation = 0x00010001;
constexpr std::uint32_t kFpbRidDecode = 0x00000001;

bool IsPort(PciFunctionKind kind)
{
    return kind == PciFunctionKind::RootPort || kind == PciFunctionKind::UpstreamPort ||
           kind == PciFunctionKind::DownstreamPort;
}

bool IsSwitchPort(PciFunctionKind kind)
{
    return kind == PciFunctionKind::UpstreamPort || kind == PciFunctionKind::DownstreamPort;
}

} // namespace

PciFunctionSpec WithPowerOnFaults(PciFunctionSpec spec, const std::function<bool(const FaultSwitch&)>& on)
{
    if (spec.ptm && IsSwitchPort(spec.kind) && on(kPtmNoResponder))
        spec.ptm->responder = false;
    if (spec.ptm && on(kPtmRootSelectIgnored)) {
        spec.ptm->rootSelect = false;
        spec.ptm->rootSelectWritable = false;
    }
    if (!IsPort(spec.kind))
        return spec;
    if (on(kMaxSpeedGen2))
        spec.linkSpeed = kLinkSpeedGen2;
    if (on(kL0sSupported))
        spec.aspmSupport = pci_regs::kAspmL0sL1;
    if (on(kL1SubstatesPresent))
        spec.l1PmSubstates = true;
    if (on(kPayload256) && spec.maxPayloadField == 0)
        spec.maxPayloadField = pci_regs::kPayloadField256;
    if (spec.ltr && on(kLtrNotDefault))
        spec.ltr = kLtrLatencies;
    if (spec.acs && on(kAcsNotDefault))
        spec.acs = kAcsSourceValidation;
    if (spec.fpb && on(kFpbNotDefault))
        spec.fpb = kFpbRidDecode;
    return spec;
}
