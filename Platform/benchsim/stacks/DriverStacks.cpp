#include "benchsim/stacks/DriverStacks.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/pci/PciFunction.h"
#include "benchsim/pci/PciTree.h"
#include "benchsim/xhci/XhciController.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <stdexcept>

namespace {

const FaultSwitch kSwitchIgnored{
    "stacks.switch.ignored",
    "the driver-stack switch reports done but the USB4 host's stack keeps its controller: a tunnelled suite must "
    "fail to find a compliance driver instance"};

// By kind 0 to 3: the PCI class code, and the ACPI hardware id where the kind has one.
struct DriverStacksKind {
    std::uint32_t classCode;
    const char* hardwareId;
};
constexpr std::array<DriverStacksKind, 4> kKinds = {{{0x0C0310, nullptr},
                                         {0x0C0320, nullptr},
                                         {0x0C0330, "PNP0D15"},
                                         {0x0C0340, "ACPI0015"}}};

constexpr std::uint32_t kClassRevisionOffset = 0x08;
constexpr unsigned kClassShift = 8;

const char* StackName(bool compliance) { return compliance ? "the xHCI compliance stack" : "the USB4 host's stack"; }

} // namespace

void DriverStacksPart::make(Bench& bench) const { bench.add<DriverStacks>(held); }

DriverStacks::DriverStacks(Bench& bench, std::vector<HeldController> held) : BenchModel(bench, "driver stacks")
{
    for (HeldController& controller : held) {
        const auto same = [&](const Entry& e) { return e.held.controller == controller.controller; };
        if (std::any_of(m_Entries.begin(), m_Entries.end(), same))
            throw std::invalid_argument("controller " + controller.controller.text() + " is held twice");
        const bool known = controller.hardwareId.empty() ||
                           std::any_of(kKinds.begin(), kKinds.end(), [&](const DriverStacksKind& kind) {
                               return kind.hardwareId != nullptr && controller.hardwareId == kind.hardwareId;
                           });
        if (!known)
            throw std::invalid_argument("unknown hardware id \"" + controller.hardwareId + "\"");
        m_Entries.push_back(Entry{std::move(controller), false});
    }
}

DriverStacks::~DriverStacks() = default;

void DriverStacks::describe(std::ostream& out) const
{
    std::lock_guard lock(m_Mutex);
    out << name() << ":\n";
    for (const Entry& entry : m_Entries) {
        out << "  xhci " << entry.held.controller.text();
        if (!entry.held.hardwareId.empty())
            out << " (" << entry.held.hardwareId << ")";
        out << " on " << StackName(entry.switched) << '\n';
    }
}

bool DriverStacks::onComplianceStack(const XhciController& controller) const
{
    std::lock_guard lock(m_Mutex);
    for (const Entry& entry : m_Entries)
        if (entry.held.controller == controller.config().pci)
            return entry.switched;
    return true;
}

bool DriverStacks::ofKind(const Entry& entry, unsigned kind) const
{
    if (kind >= kKinds.size())
        return false;
    if (kKinds[kind].hardwareId != nullptr && entry.held.hardwareId == kKinds[kind].hardwareId)
        return true;
    const std::optional<PciFunction> function = PciTree::Of(bench()).function(entry.held.controller);
    if (!function) {
        events().refused(source(), "no PCI function at " + entry.held.controller.text());
        return false;
    }
    return function->readDword(kClassRevisionOffset) >> kClassShift == kKinds[kind].classCode;
}

void DriverStacks::noteMove(const Entry& entry, bool toCompliance)
{
    events().note(source(), "xhci " + entry.held.controller.text() + " (and the tunnelled USB 3 device behind it) "
                                "moves from " + StackName(!toCompliance) + " to " + StackName(toCompliance));
}

unsigned DriverStacks::switchKind(unsigned kind)
{
    std::lock_guard lock(m_Mutex);
    unsigned moved = 0;
    for (Entry& entry : m_Entries) {
        if (entry.switched || !ofKind(entry, kind))
            continue;
        if (faultOn(kSwitchIgnored)) {
            events().refused(source(), "switch of xhci " + entry.held.controller.text() + " ignored");
            continue;
        }
        entry.switched = true;
        noteMove(entry, true);
        ++moved;
    }
    if (moved == 0)
        events().note(source(), "switch of kind " + std::to_string(kind) + ": no controller of that kind is held");
    return moved;
}

unsigned DriverStacks::restore()
{
    std::lock_guard lock(m_Mutex);
    unsigned moved = 0;
    for (Entry& entry : m_Entries) {
        if (!entry.switched)
            continue;
        entry.switched = false;
        noteMove(entry, false);
        ++moved;
    }
    return moved;
}

std::vector<XhciController*> DriverStacks::ComplianceControllers(const Bench& bench)
{
    std::vector<XhciController*> controllers = bench.models<XhciController>();
    const DriverStacks* stacks = bench.find<DriverStacks>();
    if (stacks != nullptr)
        std::erase_if(controllers, [stacks](const XhciController* c) { return !stacks->onComplianceStack(*c); });
    return controllers;
}
