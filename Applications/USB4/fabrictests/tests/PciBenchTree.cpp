#include "PciBenchTree.h"

#include "benchsim/pci/PciFunction.h"
#include "fabricsvc/pci/PciCore.h"

#include <memory>

namespace pcibench {

namespace {

PciFunctionSpec Function(const char* at, PciFunctionKind kind, unsigned int id, std::uint8_t secondary = 0,
                         std::uint8_t subordinate = 0)
{
    PciFunctionSpec spec;
    spec.address = PciAddress::Parse(at).value();
    spec.kind = kind;
    spec.vendorId = static_cast<std::uint16_t>(id & 0xFFFF);
    spec.deviceId = static_cast<std::uint16_t>(id >> 16);
    spec.secondaryBus = secondary;
    spec.subordinateBus = subordinate;
    return spec;
}

} // namespace

BenchBuilder SwitchBehindRootPort()
{
    BenchBuilder builder;
    builder.host()
        .pciFunction(Function("0000:00:00.0", PciFunctionKind::HostBridge, 0x00018086))
        .pciFunction(Function("0000:00:07.0", PciFunctionKind::RootPort, kRootPortId, 1, 4))
        .pciFunction(Function("0000:01:00.0", PciFunctionKind::UpstreamPort, kUpstreamId, 2, 4))
        .pciFunction(Function("0000:02:01.0", PciFunctionKind::DownstreamPort, kDownstreamId, 3, 3))
        .pciFunction(Function("0000:03:00.0", PciFunctionKind::Endpoint, kEndpointId))
        .pciFunction(Function("0000:02:02.0", PciFunctionKind::DownstreamPort, kDownstreamId, 4, 4));
    return builder;
}

} // namespace pcibench

void PciTreeTest::Install(const BenchBuilder& builder)
{
    core::Core_Release();
    m_Bench.reset();
    m_Bench.emplace(builder.buildUnique());
    ASSERT_EQ(core::Core_Init(std::make_shared<PravikDriverWrapper>(), 0), 1u);
    ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
}

PciTreeTest::~PciTreeTest()
{
    core::Core_Release();
    m_Bench.reset();
}
