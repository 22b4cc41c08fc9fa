/*
 * Brings up a control port over a simulated bench on a manual clock and gives tests the means to
 * drive it and see what it did. The constructor joins register access, manager and helper, and
 * lets the links train before it starts the interface. Ring 0 comes separately: SetRings has to
 * run before Enumerate or any other configuration-space access. Tests take a mark, act, and then
 * read back the frames and notes the bench logged after it.
 */
#include "ControlPortFixture.h"

#include "BenchFrames.h"
#include "benchsim/EventLog.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/ReadWritePackets.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Router configuration space: Topology ID low, high with its valid bit, Notification Timeout.
constexpr unsigned short kControlPortFixtureTopologyIdLow = 2;
constexpr unsigned short kTopologyIdHigh = 3;
constexpr unsigned int kTopologyIdValid = 1u << 31;
constexpr unsigned short kNotificationTimeout = 4;
constexpr unsigned int kNotificationTimeoutMask = 0xFF;

} // namespace

ControlPortTest::ControlPortTest(BenchBuilder const& builder)
    : m_bench(builder.install()), m_hi(*m_bench->find<HostInterface>()), m_fabric(*m_bench->find<fabric::Fabric>())
{
    // m_mng is built from m_access, so the pointer back can be set only once both exist.
    m_access.SetKestrelMng(&m_mng);
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    // Links train after power-on.
    m_clock.advance(1s);
    m_access.initInterface();
}

ControlPortTest::~ControlPortTest()
{
    // The port holds plain pointers to the ring managers, so it gives them up before they are
    // destroyed.
    m_port.UnsetControlPortAccessRings();
    m_rx0.reset();
    m_tx0.reset();
    RingManager::SetDefaultTimeout();
    CAppState::RemoveHelper();
}

void ControlPortTest::SetRings()
{
    m_tx0 = std::make_unique<TXRingManager>(0, 32, 256, RingManager::RAW_MODE, false, m_access, m_mng);
    m_rx0 = std::make_unique<RXRingManager>(0, 32, 256, RingManager::RAW_MODE, false, 0, 0, 0, m_access, true, 0, 0, 0,
                                            0, m_mng);
    m_port.SetControlPortAccessRings({m_tx0.get()}, {m_rx0.get()});
}

void ControlPortTest::Enumerate(RouteString const& route, unsigned int notificationTimeoutMs)
{
    // A failed ASSERT below leaves only this function; the constructor or test that called it runs
    // on.
    const unsigned long id = route.ToRegister(false);
    ASSERT_EQ(m_port.WriteDwordWithMaskToUSB4ConfigSpace(route, 0, USB4_ROUTER_CONFIGURATION_SPACE, kNotificationTimeout,
                                                         notificationTimeoutMs, kNotificationTimeoutMask),
              NO_ERROR);
    ASSERT_EQ(m_port.WriteDwordToUSB4ConfigSpace(route, 0, USB4_ROUTER_CONFIGURATION_SPACE, kControlPortFixtureTopologyIdLow,
                                                 static_cast<unsigned int>(id), false),
              NO_ERROR);
    // The dword with the valid bit goes last, so the ID is complete when it becomes valid:
    // kDevice1 gives 1 in the low dword, then 0x80000000 here.
    ASSERT_EQ(m_port.WriteDwordToUSB4ConfigSpace(route, 0, USB4_ROUTER_CONFIGURATION_SPACE, kTopologyIdHigh,
                                                 static_cast<unsigned int>(id >> 32) | kTopologyIdValid, false),
              NO_ERROR);
}

std::vector<std::vector<std::uint8_t>> ControlPortTest::SentSince(std::uint64_t mark) const
{
    return FramesSentSince(*m_bench, mark);
}

std::size_t ControlPortTest::NotesSince(std::uint64_t mark, std::string const& text) const
{
    return m_bench->events()
        .select([&](BenchEvent const& e) { return e.text.find(text) != std::string::npos; }, mark)
        .size();
}

void ControlPortTest::Inject(ITrafficObject const& packet, EUSB4ControlProtocol pdf)
{
    ASSERT_TRUE(m_hi.rings().receive(0, {ImageOf(packet), static_cast<std::uint8_t>(pdf)}));
}

bool ControlPortTest::Logged(std::string const& text) const
{
    for (LoggedLine const& line : Lines())
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}
