#pragma once
// Builds benches in tests the way the kernel's thunderbolt KUnit tests build
// their topologies: small calls chained, with a drawing above each test.
//
//   // [Host] host interface 0000:00:0d.2, 12 rings
//   ScopedBench bench = BenchBuilder().host().install();
//
// The bench file reader turns each section into the same calls.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/Bench.h"

struct AnalyzerSetup;
struct HostInterfaceConfig;
struct PciFunctionSpec;

// One piece of a bench the builder makes, usually one model. A model's own
// builder calls add a part and refine the last one.
class BenchPart
{
public:
    virtual ~BenchPart() = default;
    virtual void make(Bench& bench) const = 0;
};

class BenchBuilder
{
public:
    BenchBuilder();
    ~BenchBuilder();
    BenchBuilder(BenchBuilder&&) noexcept;
    BenchBuilder& operator=(BenchBuilder&&) noexcept;

    // The host: its host interface with the defaults of HostInterfaceConfig.
    BenchBuilder& host();
    BenchBuilder& hostInterface(const HostInterfaceConfig& config);
    // A function in the host's PCI tree (a PCI host interface has its own).
    BenchBuilder& pciFunction(const PciFunctionSpec& spec);
    // The analyzer computer, with its units and files, and its automation server.
    BenchBuilder& analyzer(const AnalyzerSetup& setup);

    // Switches a fault on; an unknown name throws std::invalid_argument.
    BenchBuilder& fault(std::string_view name);
    BenchBuilder& fault(const FaultSwitch& fault);
    BenchBuilder& timeScale(std::uint32_t factor);
    // Where the bench came from (the bench file), for `benchsim show`.
    BenchBuilder& source(std::string name);

    // Appends a part and returns it as stored.
    template <class Part>
    Part& add(Part part)
    {
        auto stored = std::make_unique<Part>(std::move(part));
        Part& added = *stored;
        m_Parts.push_back(std::move(stored));
        return added;
    }
    // The last part of that type, or null.
    template <class Part>
    Part* last() const
    {
        for (auto it = m_Parts.rbegin(); it != m_Parts.rend(); ++it)
            if (auto* typed = dynamic_cast<Part*>(it->get()))
                return typed;
        return nullptr;
    }

    // Bench is not movable: `Bench bench = builder.build();` constructs it in place.
    Bench build() const { return Bench(*this); }
    std::unique_ptr<Bench> buildUnique() const { return std::make_unique<Bench>(*this); }
    // Builds the bench and installs it as the bench of the process.
    ScopedBench install() const { return ScopedBench(buildUnique()); }

private:
    friend class Bench;

    std::string m_Source = "builder";
    std::uint32_t m_TimeScale = 0;
    std::vector<const FaultSwitch*> m_Faults;
    std::vector<std::unique_ptr<BenchPart>> m_Parts;
};
