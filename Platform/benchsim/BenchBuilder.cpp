/*
 * Collects the description of a bench through chained calls without making any model yet. Calls
 * that describe a model store a part through add(), and refining calls find the newest part of
 * their type with last() and change it in place. Faults, the clock choice and the source name are
 * kept beside the parts. Bench receives the whole builder when build(), buildUnique() or install()
 * runs.
 */
#include "benchsim/BenchBuilder.h"

#include <stdexcept>

#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/operator/Operator.h"
#include "benchsim/pci/PciTree.h"
#include "benchsim/stacks/DriverStacks.h"
#include "benchsim/xhci/XhciController.h"

BenchBuilder::BenchBuilder() = default;
BenchBuilder::~BenchBuilder() = default;
BenchBuilder::BenchBuilder(BenchBuilder&&) noexcept = default;
BenchBuilder& BenchBuilder::operator=(BenchBuilder&&) noexcept = default;

BenchBuilder& BenchBuilder::host()
{
    return hostInterface(HostInterfaceConfig{}).hostRouter();
}

BenchBuilder& BenchBuilder::hostInterface(const HostInterfaceConfig& config)
{
    add(HostInterfacePart(config));
    return *this;
}

BenchBuilder& BenchBuilder::pciFunction(const PciFunctionSpec& spec)
{
    add(PciFunctionPart(spec));
    return *this;
}

BenchBuilder& BenchBuilder::analyzer(const AnalyzerSetup& setup)
{
    add(AnalyzerPart(setup));
    return *this;
}

BenchBuilder& BenchBuilder::operatorRules(const std::vector<OperatorRule>& rules)
{
    // Repeated calls extend the same part, so rules keep the order of the calls. An empty list
    // still adds the part when there is none.
    OperatorPart* part = last<OperatorPart>();
    if (!part)
        part = &add(OperatorPart{});
    part->rules.insert(part->rules.end(), rules.begin(), rules.end());
    return *this;
}

BenchBuilder& BenchBuilder::heldByUsb4Host(const PciAddress& controller, std::string hardwareId)
{
    DriverStacksPart* part = last<DriverStacksPart>();
    if (!part)
        part = &add(DriverStacksPart{});
    part->held.push_back(HeldController{controller, std::move(hardwareId)});
    return *this;
}

BenchBuilder& BenchBuilder::fault(std::string_view name)
{
    const FaultSwitch* found = FaultCatalogue::Find(name);
    if (!found)
        throw std::invalid_argument("no fault switch is named \"" + std::string(name) + "\"");
    return fault(*found);
}

BenchBuilder& BenchBuilder::fault(const FaultSwitch& fault)
{
    // Only the address is kept, so the switch must outlive the builder. A fault given twice is
    // listed twice.
    m_Faults.push_back(&fault);
    return *this;
}

BenchBuilder& BenchBuilder::timeScale(std::uint32_t factor)
{
    // The last file of a chain of bases to choose a clock has it.
    m_TimeScale = factor;
    // Undoes an earlier steppedClock(), just as that call zeroes the factor: the later of the two
    // wins.
    m_Stepped = false;
    return *this;
}

BenchBuilder& BenchBuilder::steppedClock()
{
    m_Stepped = true;
    m_TimeScale = 0;
    return *this;
}

BenchBuilder& BenchBuilder::source(std::string name)
{
    m_Source = std::move(name);
    return *this;
}

BenchBuilder& BenchBuilder::xhci() { return xhci(XhciControllerConfig{}); }

BenchBuilder& BenchBuilder::xhci(const XhciControllerConfig& config)
{
    add(XhciControllerPart(config));
    return *this;
}

BenchBuilder& BenchBuilder::usbDevice(std::uint8_t connector, UsbDeviceSpec spec)
{
    XhciControllerPart* controller = last<XhciControllerPart>();
    if (controller == nullptr) {
        xhci();
        // xhci() returns the builder, not the part, so the new controller has to be looked up.
        controller = last<XhciControllerPart>();
    }
    // The connector argument replaces whatever port the spec came with.
    spec.port = connector;
    controller->config.devices.push_back(std::move(spec));
    return *this;
}
