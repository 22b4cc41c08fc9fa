#include "HostInterfaceBench.h"

#include "benchsim/hostif/HostInterfaceRegisters.h"
#include "fabricsvc/hostif/RegisterMap.h"

#include <cstdio>

namespace {

using HostInterfaceAccessTest = HostInterfaceTest;

TEST_F(HostInterfaceAccessTest, BeforeTheWindowIsKnownOffsetZeroIsANullAddress)
{
    EXPECT_FALSE(m_access.IsInitialized());
    EXPECT_EQ(ThrownText([&] { m_access.readRegister(0); }), "Kestrel.sys Error:  " + LastError());
}

TEST_F(HostInterfaceAccessTest, ReadsAndWritesRegistersOfTheWindow)
{
    Open();
    EXPECT_TRUE(m_access.IsInitialized());
    EXPECT_EQ(m_access.WindowLength(), m_hi.windowLength());
    EXPECT_EQ(hi_regs::CAPABILITIES_TOTAL_RINGS.Get(m_access.readRegister(m_access.getCapabilitiesOffset())), 12u);

    // Only the bits under the mask change.
    m_access.writeRegister(hi_regs::TX_RING_BASE_LOW, 0x12345678, 0xFFFFFFFF);
    m_access.writeRegister(hi_regs::TX_RING_BASE_LOW, 0x0000AB00, 0x0000FF00);
    EXPECT_EQ(m_hi.peekRegister(hi_regs::TX_RING_BASE_LOW), 0x1234AB78u);
    EXPECT_EQ(m_access.readRegister(hi_regs::TX_RING_BASE_LOW), 0x1234AB78u);
    EXPECT_EQ(m_access.getHostRouterResetOffset(), hostif::HOST_ROUTER_RESET);
}

TEST_F(HostInterfaceAccessTest, RefusesAnAccessReachingPastTheWindow)
{
    Open();
    const std::uint32_t length = m_hi.windowLength();
    struct Case
    {
        const char* name;
        std::uint32_t offset;
        bool refused;
    };
    const Case cases[] = {
        {"last dword", length - 4, false},
        {"straddling the end", length - 2, true},
        {"at the end", length, true},
        {"far beyond", 0x00F00000, true},
        {"wrapping past 32 bits", 0xFFFFFFFE, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "Register offset 0x%X is outside the host interface register window (offset + 4 > window "
                      "length 0x%X)",
                      c.offset, length);
        const std::uint64_t mark = m_bench->events().mark();
        const std::string read = ThrownText([&] { m_access.readRegister(c.offset); });
        const std::string write = ThrownText([&] { m_access.writeRegister(c.offset, 1, 1); });
        EXPECT_EQ(read, c.refused ? expected : "");
        EXPECT_EQ(write, c.refused ? expected : "");
        EXPECT_EQ(WritesSince(mark), c.refused ? 0u : 1u);
    }
}

TEST_F(HostInterfaceAccessTest, ASecondInitObtainsTheWindowAgain)
{
    Open();
    m_access.resetInterface();
    EXPECT_FALSE(m_access.IsInitialized());
    Open();
    Open();
    EXPECT_TRUE(m_access.IsInitialized());
    EXPECT_EQ(m_access.WindowLength(), m_hi.windowLength());
}

TEST_F(HostInterfaceAccessTest, TheManagersEndResetsAndUnlinksTheWindow)
{
    HostInterfaceAccess access;
    {
        KestrelDriver driver;
        KestrelMng manager(access, driver);
        access.SetKestrelMng(&manager);
        access.initInterface();
        EXPECT_TRUE(access.IsInitialized());
    }
    EXPECT_FALSE(access.IsInitialized());
    EXPECT_EQ(ThrownText([&] { access.readRegister(hi_regs::CAPABILITIES); }),
              "Host interface register access without a register manager");
}

TEST_F(HostInterfaceAccessTest, WithoutAControllerInitFailsWithTheDriversText)
{
    //   (no host interface)
    ScopedBench empty = BenchBuilder().install();
    HostInterfaceAccess access;
    KestrelDriver driver;
    KestrelMng manager(access, driver);
    access.SetKestrelMng(&manager);
    EXPECT_EQ(ThrownText([&] { access.initInterface(); }), "Kestrel.sys Error:  Open device error");
    EXPECT_FALSE(access.IsInitialized());
}

} // namespace
