#include "HostInterfaceBench.h"

#include "benchsim/EventLog.h"

HostInterfaceTest::HostInterfaceTest(BenchBuilder const& builder)
    : m_bench(builder.install()), m_hi(*m_bench->find<HostInterface>())
{
    m_access.SetKestrelMng(&m_mng);
}

std::size_t HostInterfaceTest::WritesSince(std::uint64_t mark) const
{
    return m_bench->events()
        .select([](BenchEvent const& event) { return event.kind == BenchEventKind::RegisterWrite; }, mark)
        .size();
}
