#include "benchsim/BenchBuilder.h"

#include <stdexcept>

#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/pci/PciTree.h"

BenchBuilder::BenchBuilder() = default;
BenchBuilder::~BenchBuilder() = default;
BenchBuilder::BenchBuilder(BenchBuilder&&) noexcept = default;
BenchBuilder& BenchBuilder::operator=(BenchBuilder&&) noexcept = default;

BenchBuilder& BenchBuilder::host()
{
    return hostInterface(HostInterfaceConfig{});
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

BenchBuilder& BenchBuilder::fault(std::string_view name)
{
    const FaultSwitch* found = FaultCatalogue::Find(name);
    if (!found)
        throw std::invalid_argument("no fault switch is named \"" + std::string(name) + "\"");
    return fault(*found);
}

BenchBuilder& BenchBuilder::fault(const FaultSwitch& fault)
{
    m_Faults.push_back(&fault);
    return *this;
}

BenchBuilder& BenchBuilder::timeScale(std::uint32_t factor)
{
    m_TimeScale = factor;
    return *this;
}

BenchBuilder& BenchBuilder::source(std::string name)
{
    m_Source = std::move(name);
    return *this;
}
