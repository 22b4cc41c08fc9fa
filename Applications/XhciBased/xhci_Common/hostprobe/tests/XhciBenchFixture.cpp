#include "XhciBenchFixture.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"

namespace {

void Collect(CDeviceNode* node, std::vector<CXhciDevice*>& out)
{
    if (node == nullptr)
        return;
    if (node->GetDevice() != nullptr)
        out.push_back(node->GetDevice());
    if (CDeviceNodeList* list = node->GetDeviceNodeList())
        for (std::int32_t i = 0; i <= list->Top(); ++i)
            Collect(list->At(i), out);
}

} // namespace

XhciBenchTest::XhciBenchTest() = default;

XhciBenchTest::~XhciBenchTest()
{
    // The services free the tree (and with it slots and endpoints) before the bench goes.
    m_Services.reset();
    m_Bench.reset();
}

XhciController& XhciBenchTest::Install(const BenchBuilder& builder)
{
    m_Services.reset();
    m_Bench.reset();
    m_Bench.emplace(builder.buildUnique());
    return Controller();
}

XhciController& XhciBenchTest::Controller(std::size_t index) const
{
    return *(*m_Bench)->models<XhciController>().at(index);
}

CXhciTestServices& XhciBenchTest::Services()
{
    if (!m_Services) {
        m_Services = std::make_unique<CXhciTestServices>();
        EXPECT_EQ(m_Services->SelectStack(TS_STACK_XHCI, 1), 0u);
    }
    return *m_Services;
}

RETURN_CODE XhciBenchTest::EnumerateFirst(EnumType mode)
{
    CXhciTestServices& services = Services();
    return services.SelectHostController(services.FindFirstHC(), mode, PromptNever, 15000);
}

std::vector<CXhciDevice*> XhciBenchTest::TreeDevices() const
{
    std::vector<CXhciDevice*> devices;
    if (m_Services)
        Collect(m_Services->GetRoot(), devices);
    return devices;
}

CXhciDevice* XhciBenchTest::DeviceWithRoute(std::uint8_t rootPort, std::uint32_t routeString) const
{
    for (CXhciDevice* device : TreeDevices())
        if (device->GetRootHubPort() == rootPort && device->GetRouteString() == routeString)
            return device;
    return nullptr;
}

bool XhciBenchTest::Logged(const std::string& text) const
{
    for (const auto& entry : m_State.All())
        if (entry.text.find(text) != std::string::npos)
            return true;
    return false;
}
