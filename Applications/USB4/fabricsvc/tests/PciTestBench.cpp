#include "PciTestBench.h"

#include "benchsim/pci/PciTree.h"
#include "fabricsvc/pci/PciCore.h"

#include <utility>

namespace pcitest {
namespace {

PciFunctionSpec Function(char const* at, PciFunctionKind kind, std::uint16_t device)
{
    PciFunctionSpec spec;
    spec.address = PciAddress::Parse(at).value();
    spec.kind = kind;
    spec.vendorId = kVendor;
    spec.deviceId = device;
    return spec;
}

class CountingAccess final : public PciAccess
{
public:
    CountingAccess(std::unique_ptr<PciAccess> inner, std::shared_ptr<AccessCounts> counts)
        : m_Inner(std::move(inner)), m_Counts(std::move(counts))
    {
    }
    bool HasAccessMethods() const override { return m_Inner->HasAccessMethods(); }
    bool ScanBus() override { return m_Inner->ScanBus(); }
    std::span<PciFunctionAddress const> Devices() const override { return m_Inner->Devices(); }
    bool ReadBlock(std::size_t index, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override
    {
        ++m_Counts->reads;
        return m_Inner->ReadBlock(index, offset, buffer, length);
    }
    bool WriteLong(std::size_t index, std::uint32_t offset, std::uint32_t value) override
    {
        ++m_Counts->writes;
        return m_Inner->WriteLong(index, offset, value);
    }

private:
    std::unique_ptr<PciAccess> m_Inner;
    std::shared_ptr<AccessCounts> m_Counts;
};

} // namespace

BenchBuilder PciBench()
{
    PciFunctionSpec rootPort = Function("0000:00:07.0", PciFunctionKind::RootPort, 0x0007);
    rootPort.secondaryBus = 1;
    rootPort.subordinateBus = 1;
    BenchBuilder builder;
    builder.host()
        .pciFunction(Function("0000:00:00.0", PciFunctionKind::HostBridge, 0x0001))
        .pciFunction(Function("0000:00:02.0", PciFunctionKind::Endpoint, 0x1234))
        .pciFunction(Function("0000:00:03.0", PciFunctionKind::Endpoint, 0x15EA))
        .pciFunction(rootPort)
        .pciFunction(Function("0000:01:00.0", PciFunctionKind::Endpoint, 0x15EB))
        .pciFunction(Function("0001:00:02.0", PciFunctionKind::Endpoint, 0x2002));
    return builder;
}

PciAccessFactory CountingFactory(std::shared_ptr<AccessCounts> counts)
{
    return [inner = SelectedPciAccessFactory(), counts]() -> std::unique_ptr<PciAccess> {
        ++counts->opened;
        auto access = inner();
        if (access == nullptr)
            return nullptr;
        return std::make_unique<CountingAccess>(std::move(access), counts);
    };
}

CoreReleaser::~CoreReleaser()
{
    core::Core_Release();
}

} // namespace pcitest
