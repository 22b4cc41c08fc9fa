#include "RouterClient.h"

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Usb4PortRegisters.h"

using namespace fabric;
using namespace regs;
using fields::Get;
using fields::Make;

namespace {

constexpr std::chrono::microseconds kPollStep{50};
constexpr std::uint16_t kRouterClientMailbox = model::kUsb4PortCapability + PORT_CS_1;
constexpr std::uint16_t kMailboxData = model::kUsb4PortCapability + PORT_CS_DATA;

} // namespace

std::uint32_t OperationResult::status() const
{
    return Get(command, ROUTER_CS_26_STATUS_MASK);
}

bool OperationResult::notSupported() const
{
    return (command & ROUTER_CS_26_ONS) != 0;
}

bool SidebandResult::noResponse() const
{
    return (mailbox & PORT_CS_1_NR) != 0;
}

bool SidebandResult::resultCode() const
{
    return (mailbox & PORT_CS_1_RC) != 0;
}

std::uint32_t SidebandResult::length() const
{
    return Get(mailbox, PORT_CS_1_LENGTH_MASK);
}

DataDwords RouterClient::readBlock(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address)
{
    DataDwords data{};
    for (Answer& answer : m_Control.read(route, space, adapter, address, static_cast<std::uint8_t>(data.size()))) {
        if (answer.kind == Answer::Kind::ReadResponse && answer.data.size() == data.size())
            std::copy(answer.data.begin(), answer.data.end(), data.begin());
        else
            m_Other.push_back(std::move(answer));
    }
    return data;
}

std::vector<Answer> RouterClient::take()
{
    std::vector<Answer> all = std::move(m_Other);
    m_Other.clear();
    for (Answer& answer : m_Control.take())
        all.push_back(std::move(answer));
    return all;
}

bool RouterClient::waitForClear(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address,
                                std::uint32_t bit, std::chrono::microseconds patience, std::uint32_t& last)
{
    for (std::chrono::microseconds waited{0};; waited += kPollStep) {
        last = m_Control.readDword(route, space, adapter, address).value_or(bit);
        if ((last & bit) == 0)
            return true;
        if (waited >= patience)
            return false;
        m_Clock.advance(kPollStep);
    }
}

OperationResult RouterClient::operation(const Route& route, RouterOpcode opcode, std::uint32_t metadata,
                                        std::span<const std::uint32_t> data, std::chrono::microseconds patience)
{
    if (!data.empty())
        m_Control.write(route, Space::Router, 0, ROUTER_CS_DATA, data);
    m_Control.writeDword(route, Space::Router, 0, ROUTER_CS_METADATA, metadata);
    m_Control.writeDword(route, Space::Router, 0, ROUTER_CS_COMMAND,
                         ROUTER_CS_26_OV | Make(ROUTER_CS_26_OPCODE_MASK, static_cast<std::uint32_t>(opcode)));
    OperationResult result;
    result.completed = waitForClear(route, Space::Router, 0, ROUTER_CS_COMMAND, ROUTER_CS_26_OV, patience,
                                    result.command);
    if (result.completed) {
        result.metadata = m_Control.readDword(route, Space::Router, 0, ROUTER_CS_METADATA).value_or(0);
        result.data = readBlock(route, Space::Router, 0, ROUTER_CS_DATA);
    }
    return result;
}

SidebandResult RouterClient::sideband(const Route& route, std::uint8_t adapter, const SidebandRequest& request,
                                      std::chrono::microseconds patience)
{
    if (!request.data.empty())
        m_Control.write(route, Space::Adapter, adapter, kMailboxData, request.data);
    const std::uint32_t fields = Make(PORT_CS_1_ADDRESS_MASK, request.reg) |
                                 Make(PORT_CS_1_LENGTH_MASK, request.length) |
                                 Make(PORT_CS_1_TARGET_MASK, static_cast<std::uint32_t>(request.target)) |
                                 Make(PORT_CS_1_RETIMER_INDEX_MASK, request.retimerIndex) |
                                 (request.write ? PORT_CS_1_WNR : 0);
    m_Control.writeDword(route, Space::Adapter, adapter, kRouterClientMailbox, fields | PORT_CS_1_PND);
    SidebandResult result;
    result.completed = waitForClear(route, Space::Adapter, adapter, kRouterClientMailbox, PORT_CS_1_PND, patience, result.mailbox);
    if (result.completed)
        result.data = readBlock(route, Space::Adapter, adapter, kMailboxData);
    return result;
}

std::uint32_t RouterClient::sidebandDword(const Route& route, std::uint8_t adapter, std::uint8_t reg,
                                          SidebandTarget target, std::uint8_t retimerIndex)
{
    SidebandRequest request;
    request.reg = reg;
    request.target = target;
    request.retimerIndex = retimerIndex;
    const SidebandResult result = sideband(route, adapter, request);
    return result.completed && !result.noResponse() && !result.resultCode() ? result.data[0] : 0xDEADBEEF;
}

RouterBench::RouterBench() = default;
RouterBench::~RouterBench() = default;

void RouterBench::make(BenchBuilder& builder, const char* fault)
{
    if (fault)
        builder.fault(fault);
    m_Client.reset();
    m_Control.reset();
    m_Bench = builder.buildUnique();
    m_Fabric = m_Bench->find<Fabric>();
    m_Control = std::make_unique<ControlClient>(m_Fabric->hostInterface());
    m_Client = std::make_unique<RouterClient>(*m_Control, m_Clock);
    m_Clock.advance(model::kLinkTrainingTime);
    EnumerateBelow(*m_Control, *m_Fabric);
    // Router Ready and its ROP_CMPLT come and go before the test begins.
    m_Clock.advance(model::kRouterReadyTime);
    m_Control->take();
}

void RouterBench::makeHostUnderTest(const char* fault)
{
    RouterSpec host;
    host.version = 2;
    host.underTest = true;
    BenchBuilder builder;
    builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1).version(2);
    make(builder, fault);
}

std::uint32_t RouterBench::setCapability(const Route& route, regs::RouterCapability capability, bool enable)
{
    const auto index = static_cast<std::uint32_t>(capability);
    return m_Client
        ->operation(route, regs::RouterOpcode::SetCapabilities, index | (enable ? regs::CAPABILITY_SET_ENABLE : 0u))
        .status();
}

std::vector<Answer> RouterBench::notifications(EventCode code)
{
    std::vector<Answer> found;
    for (Answer& answer : m_Client->take())
        if (answer.is(code))
            found.push_back(std::move(answer));
    return found;
}
