#include "LinkBench.h"

#include <chrono>

#include "benchsim/RegisterFields.h"

using namespace fabric;
using namespace regs;

void LinkBench::Build(BenchBuilder& builder, const char* fault, bool enumerate)
{
    if (fault)
        builder.fault(fault);
    m_Client.reset();
    m_Bench = builder.buildUnique();
    m_Fabric = m_Bench->find<Fabric>();
    m_Client = std::make_unique<ControlClient>(m_Fabric->hostInterface());
    Settle();
    if (!enumerate)
        return;
    EnumerateBelow(*m_Client, *m_Fabric);
    m_Client->take();
}

void LinkBench::BuildTwoDeep(const char* fault, const RouterSpec& hub)
{
    BenchBuilder builder;
    builder.host().device(0, 1, hub).device(1, 3);
    Build(builder, fault);
    m_Clock.advance(std::chrono::milliseconds(10));
    m_Client->take();
}

void LinkBench::Settle()
{
    m_Clock.advance(model::kLinkTrainingTime * kRouteLevels);
}

TraceContent LinkBench::LinkTrace(const Route& link, std::uint64_t from) const
{
    TraceContent trace;
    trace.events = InTimeOrder(m_Bench->events().select(
        [id = link.value()](const BenchEvent& event) {
            return event.link == id && (event.kind == BenchEventKind::Packet || event.kind == BenchEventKind::Signal);
        },
        from));
    return trace;
}

std::uint32_t LinkBench::Peek(const Route& route, std::uint8_t adapter, std::uint16_t address)
{
    const std::optional<std::uint32_t> value = m_Fabric->peek(route, Space::Adapter, adapter, address);
    EXPECT_TRUE(value) << route.text() << " adapter " << int(adapter) << " address " << address;
    return value.value_or(0xDEADBEEF);
}

std::uint32_t LinkBench::Field(const Route& route, std::uint8_t adapter, std::uint16_t address, std::uint32_t mask)
{
    return fields::Get(Peek(route, adapter, address), mask);
}

AdapterState LinkBench::State(const Route& route, std::uint8_t adapter)
{
    return static_cast<AdapterState>(Field(route, adapter, kLaneControlDword, LANE_ADP_CS_1_ADAPTER_STATE_MASK));
}

std::uint32_t LinkBench::Read(const Route& route, std::uint8_t adapter, std::uint16_t address)
{
    const std::optional<std::uint32_t> value = m_Client->readDword(route, Space::Adapter, adapter, address);
    EXPECT_TRUE(value) << "no answer from " << route.text() << " adapter " << int(adapter) << " address " << address;
    return value.value_or(0xDEADBEEF);
}

void LinkBench::Write(const Route& route, std::uint8_t adapter, std::uint16_t address, std::uint32_t value,
                      std::uint32_t mask)
{
    const std::uint32_t old = Read(route, adapter, address);
    EXPECT_TRUE(m_Client->writeDword(route, Space::Adapter, adapter, address, (old & ~mask) | (value & mask)))
        << "write to " << route.text() << " adapter " << int(adapter) << " address " << address;
}

void LinkBench::TargetSpeed(const Route& route, std::uint8_t adapter, std::uint32_t speeds)
{
    Write(route, adapter, kLaneControlDword, fields::Make(LANE_ADP_CS_1_TARGET_SPEED_MASK, speeds),
          LANE_ADP_CS_1_TARGET_SPEED_MASK);
}

void LinkBench::ResetPort(const Route& route, std::uint8_t adapter)
{
    Write(route, adapter, kPortControlDword, PORT_CS_19_DPR, PORT_CS_19_DPR);
    m_Clock.advance(std::chrono::milliseconds(10));
    Write(route, adapter, kPortControlDword, 0, PORT_CS_19_DPR);
    Settle();
    m_Client->unlock(route, adapter);
    EnumerateBelow(*m_Client, *m_Fabric, route.child(adapter));
}

std::vector<Answer> LinkBench::Take(Answer::Kind kind)
{
    std::vector<Answer> found;
    for (Answer& answer : m_Client->take())
        if (answer.kind == kind)
            found.push_back(std::move(answer));
    return found;
}

std::size_t LinkBench::Refusals(std::string_view containing)
{
    return m_Bench->events()
        .select([&](const BenchEvent& e) {
            return e.kind == BenchEventKind::Refused && e.text.find(containing) != std::string::npos;
        })
        .size();
}

void LinkBench::Bond()
{
    const std::uint32_t x2 = fields::Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X2);
    for (const auto& [route, adapter] : {std::pair{kHost, 1}, {kHost, 2}, {kDevice1, 1}, {kDevice1, 2}})
        Write(route, static_cast<std::uint8_t>(adapter), kLaneControlDword, x2, LANE_ADP_CS_1_TARGET_WIDTH_MASK);
    Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LB, LANE_ADP_CS_1_LB);
    m_Clock.advance(std::chrono::seconds(1));
}
