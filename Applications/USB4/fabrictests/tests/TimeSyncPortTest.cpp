// The TMU adapter capability seen through TimeSyncPort on the host router's
// lane adapter 1: each field written under its mask (values cut to their
// field), the counters split, and the CLx states switched through the router.
//
//   [Host] version 2, lane adapters 1 to 4, host interface adapter 5
//     1 |
//   [Device] version 2
#include "TimeSyncBench.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include "benchsim/fabric/FabricSpec.h"

#include <functional>
#include <memory>

namespace {

// Drives a TimeSyncPort directly on a TimeSyncRouter, with no engine in between. Values written
// through the port are checked in the recorded configuration writes or by Peek, and the counters
// go the other way, placed by Poke and read through the port. Build must come first in every test,
// because it installs the fabric and creates the router that the ports are constructed on.
constexpr const char* kTimeSyncPortHost = "0 0 0 0 0 0 0";
// The tests use this offset for their own register access, and EachFieldIsWrittenWithinItsMask
// compares it with the offset the port finds for itself.
constexpr unsigned kTimeSyncPortAdapterTmu = 0x14;
constexpr unsigned char kTimeSyncPortLane = 1;
// This adapter has no TMU capability, which makes it the one for the constructor's refusal.
constexpr unsigned char kHostInterfaceAdapter = 5;
// LANE_ADP_CS_1: the CL0s, CL1 and CL2 enables and PMS.
constexpr std::uint32_t kClxEnables = 0x00001C00;
constexpr std::uint32_t kPms = 0x40000000;

class TimeSyncPortTest : public TimeSyncBenchTest
{
protected:
    // The CLx support is given to the host, whose lane adapter the tests work on. It may be called
    // again within a test, and then replaces the fabric and both router objects.
    void Build(const fabric::ClxSupport& clx = {})
    {
        BenchBuilder builder;
        builder.host().version(2).clx(clx).device(0, 1).version(2);
        InstallEnumerated(builder);
        m_host = std::make_unique<Router>(ROLE_HOST_UUT, 0);
        m_host->m_topologyId = RouteString(kTimeSyncPortHost);
        m_router = std::make_unique<TimeSyncRouter>(m_host.get());
        // Drops the lines of the set-up, so that Logged answers for the port's own actions.
        ClearLines();
    }
    // Later matches overwrite earlier ones, so the result is the final value written to that
    // register of the lane since the mark, or nothing if it was not written.
    std::optional<std::uint32_t> LastAdapterWrite(std::uint64_t mark, unsigned address) const
    {
        std::optional<std::uint32_t> found;
        for (const ConfigWrite& write : WritesSince(mark))
            if (!write.routerSpace && write.adapter == kTimeSyncPortLane && write.address == address)
                found = write.value;
        return found;
    }
    // The lane capability's offset is looked up and not fixed; LANE_ADP_CS_1 is the dword after
    // its start.
    std::uint32_t LaneCs1() const
    {
        return Peek(kTimeSyncPortHost, false, kTimeSyncPortLane, m_host->getAdapterCapabilityOffset(kTimeSyncPortLane, LANE_CAPABILITY) + 1);
    }

    // Declared before m_router, which is built from a raw pointer to it, so that the host is
    // destroyed last.
    std::unique_ptr<Router> m_host;
    std::unique_ptr<TimeSyncRouter> m_router;
};

struct PortFieldRow
{
    const char* name;
    unsigned dword;
    std::uint32_t mask;     // the bits the write may change
    // Given in register position, not shifted down: an interval of 16 appears as 0x00100000.
    std::uint32_t expected; // those bits afterwards
    std::function<void(TimeSyncPort&)> write;
    // The log shows the argument before it is cut. A timeout of 0x8123 is logged as 33059, while
    // the 15-bit field receives 0x123.
    const char* line;
};

const PortFieldRow kPortFields[] = {
    {"UDM", 3, 0x20000000, 0x20000000, [](TimeSyncPort& p) { p.writeUDM(1); },
     "Setting Uni-Directional Mode (UDM) bit on HOST_UUT to: 1"},
    {"IDTR from bit 0", 3, 0x40000000, 0x40000000, [](TimeSyncPort& p) { p.writeIDM(3); },
     "Setting Inter-Domain Time Responder (IDTR) bit on HOST_UUT to: 3"},
    {"IDTI", 3, 0x80000000, 0x00000000, [](TimeSyncPort& p) { p.writeIDS(0); },
     "Setting Inter-Domain Time Initiator (IDTI) bit on HOST_UUT to: 0"},
    {"DTS", 6, 0x00000002, 0x00000002, [](TimeSyncPort& p) { p.writeDTS(1); }, "Writing Disable Time Sync bit on DFP: 1"},
    {"replenish timeout cut to 15 bits", 8, 0x00007FFF, 0x00000123, [](TimeSyncPort& p) { p.writeReplenishTimeout(0x8123); },
     "Writing Replenish Timeout on DFP: 33059"},
    {"replenish threshold cut to 10 bits", 8, 0x03FF0000, 0x01FF0000,
     [](TimeSyncPort& p) { p.writeReplenishThreshold(0x5FF); }, "Writing Replenish Threshold on DFP: 1535"},
    {"ReplenishN", 9, 0x000000FF, 0x000000DE, [](TimeSyncPort& p) { p.writeReplenishN(222); },
     "Writing ReplenishN on DFP: 222"},
    {"DirSwitchN", 9, 0x0000FF00, 0x0000FF00, [](TimeSyncPort& p) { p.writeDirSwitchN(255); },
     "Writing DirSwitchN on DFP: 255"},
    {"adapter time sync interval", 9, 0xFFFF0000, 0x00100000, [](TimeSyncPort& p) { p.writeAdapterTimeSyncInterval(16); },
     "Writing Adapter Time Sync Interval on DFP: 16"},
    {"EUDM", 8, 0x00008000, 0x00008000, [](TimeSyncPort& p) { p.writeEnableEnhancedUniDirectionalMode(true); },
     "Writing Enable Enhanced Uni-Directional Mode (EUDM) on DFP: 1"},
};

TEST_F(TimeSyncPortTest, EachFieldIsWrittenWithinItsMask)
{
    Build();
    TimeSyncPort port(*m_router, TimeSync::DFP, kTimeSyncPortLane);
    EXPECT_EQ(port.m_capabilityOffset, kTimeSyncPortAdapterTmu);
    EXPECT_EQ(port.m_name, CSafeString("DFP"));
    // Neighbouring fields set first, so that each write shows it leaves them alone.
    port.writeReplenishN(0x5A);
    // All ten bits set, so the later write of 0x5FF, cut to 0x1FF, passes only if it also clears
    // the field's top bit.
    port.writeReplenishThreshold(0x3FF);
    for (const PortFieldRow& row : kPortFields) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, since the rows share registers and build on what earlier rows
        // left there.
        const std::uint32_t before = Peek(kTimeSyncPortHost, false, kTimeSyncPortLane, kTimeSyncPortAdapterTmu + row.dword);
        const std::uint64_t mark = Mark();
        row.write(port);
        const std::optional<std::uint32_t> written = LastAdapterWrite(mark, kTimeSyncPortAdapterTmu + row.dword);
        // Stops here if nothing was written, because the next lines use the optional's value.
        ASSERT_TRUE(written);
        EXPECT_EQ(*written & row.mask, row.expected);
        // Outside the mask the written dword must equal the old one, which catches a write that
        // does not keep its neighbours.
        EXPECT_EQ(*written & ~row.mask, before & ~row.mask);
        EXPECT_TRUE(Logged(row.line));
    }
    // From here the read methods are checked against what the table left behind, so these values
    // change with its rows. IDM reads 1, for instance, because only bit 0 of the 3 was stored.
    unsigned char bit = 0;
    port.readUDM(bit);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(port.getDirectionMode(), TimeSync::UNI_DIRECTIONAL);
    port.readIDM(bit);
    EXPECT_EQ(bit, 1);
    EXPECT_TRUE(Logged("Inter-Domain Time Responder (IDTR) bit on HOST_UUT: 1"));
    port.readDTS(bit);
    EXPECT_EQ(bit, 1);
    EXPECT_TRUE(Logged("Disable Time Sync bit on DFP: 1"));
    EXPECT_EQ(port.readReplenishTimeout(), 0x123);
    EXPECT_EQ(port.readReplenishThreshold(), 0x1FF);
    EXPECT_EQ(port.readReplenishN(), 222);
    port.readDirSwitchN(bit);
    EXPECT_EQ(bit, 255);
    // getDirectionMode follows the UDM bit, so clearing it turns the answer from uni-directional
    // to bi-directional.
    port.writeUDM(0);
    EXPECT_EQ(port.getDirectionMode(), TimeSync::BI_DIRECTIONAL);
}

TEST_F(TimeSyncPortTest, CountersSplitTheirDword)
{
    Build();
    TimeSyncPort port(*m_router, TimeSync::UFP2, kTimeSyncPortLane);
    // The low half is the receive counter and the high half the transmit counter, so 0x00020001
    // reads as rx 1 and tx 2. The four numbers differ, which exposes swapped halves or a read of
    // the wrong dword.
    Poke(kTimeSyncPortHost, false, kTimeSyncPortLane, kTimeSyncPortAdapterTmu + 4, 0x00020001);
    Poke(kTimeSyncPortHost, false, kTimeSyncPortLane, kTimeSyncPortAdapterTmu + 5, 0x00040003);
    unsigned short rx = 0;
    unsigned short tx = 0;
    port.readTSNOSCounters(rx, tx);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(tx, 2);
    port.readPacketCounters(rx, tx);
    EXPECT_EQ(rx, 3);
    EXPECT_EQ(tx, 4);
}

TEST_F(TimeSyncPortTest, AnAdapterWithoutTheCapabilityOrATypeWithoutAName)
{
    Build();
    EXPECT_EQ(ThrownText([&] { TimeSyncPort port(*m_router, TimeSync::DFP, kHostInterfaceAdapter); }),
              "TMU ADP capability not found");
    // The exception must leave the constructor before its closing log line.
    EXPECT_FALSE(Logged("End of TMU Port Initialization"));
    // An unknown port type is no error: the capability is still found through the adapter number,
    // and the name merely stays empty in the object and in the log.
    TimeSyncPort unnamed(*m_router, static_cast<TimeSync::PortType>(9), kTimeSyncPortLane);
    EXPECT_EQ(unnamed.m_name, CSafeString(""));
    EXPECT_TRUE(Logged("Looking for TMU ADP capability on ..."));
}

struct ClxRow
{
    const char* name;
    // The flags stand for CL0s, CL1 and CL2, in that order.
    fabric::ClxSupport support;
    TimeSync::CLxStatesMode mode;
    bool pms;
    bool supported;               // the output afterwards
    std::optional<std::uint32_t> enables; // the lane's CLx enables and PMS afterwards; none: nothing written
    const char* line;
};

const ClxRow kClxRows[] = {
    {"enable what is supported, never CL2", {true, true, true}, TimeSync::CLX_ENABLED, true, true, 0x00000C00 | kPms,
     "Enabling CLx states on HOST_UUT adapter 1:   CL0s: 1   CL1: 1   CL2: 0  PMS: 1"},
    {"enable CL1 alone", {false, true, false}, TimeSync::CLX_ENABLED, false, true, 0x00000800,
     "Enabling CLx states on HOST_UUT adapter 1:   CL0s: 0   CL1: 1   CL2: 0  PMS: 0"},
    {"only CL2 counts as none", {false, false, true}, TimeSync::CLX_ENABLED, false, false, std::nullopt,
     "\nBoth CL0s and CL1 are not supported on HOST_UUT adapter 1. "},
    {"disable without support", {false, false, false}, TimeSync::CLX_DISABLED, true, true, kPms,
     "Disabling CLx states on HOST_UUT adapter 1."},
};

// CL2 is left off even where it is supported, and alone it counts as no support: the call returns
// 0, reports false and leaves the register as it was. Disabling does not depend on support,
// reports true and still writes PMS as asked.
TEST_F(TimeSyncPortTest, ClxStatesFollowTheConfigurationAndTheSupport)
{
    for (const ClxRow& row : kClxRows) {
        SCOPED_TRACE(row.name);
        // A fresh fabric for each row, so that enables set by one row cannot pass for the result
        // of the next.
        Build(row.support);
        TimeSyncPort port(*m_router, TimeSync::DFP, kTimeSyncPortLane);
        const std::uint32_t before = LaneCs1();
        // Starts as the opposite of the expected answer, so an output that is never written fails
        // the check.
        bool supported = !row.supported;
        EXPECT_EQ(port.configureCLxStates(row.mode, &supported, row.pms), 0u);
        EXPECT_EQ(supported, row.supported);
        EXPECT_TRUE(Logged(row.line));
        const std::uint32_t after = LaneCs1();
        if (row.enables) {
            EXPECT_EQ(after & (kClxEnables | kPms), *row.enables);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(TimeSyncPortTest, ClxStatesRefuseANullOutputAndAnUnknownMode)
{
    Build();
    TimeSyncPort port(*m_router, TimeSync::DFP, kTimeSyncPortLane);
    // A null output is accepted here because the untouched mode returns before the pointer is
    // tested; any reordering of the two tests would make this call throw.
    EXPECT_EQ(port.configureCLxStates(TimeSync::CLX_UNTOUCHED, nullptr, true), 0u) << "untouched is tested first";
    EXPECT_EQ(ThrownText([&] { port.configureCLxStates(TimeSync::CLX_DISABLED, nullptr, true); }),
              "\nERROR: TimeSyncPort::configureCLxStates() received a null pointer as CLxStatesSupported argument!");
    bool supported = false;
    EXPECT_EQ(ThrownText([&] { port.configureCLxStates(static_cast<TimeSync::CLxStatesMode>(7), &supported, true); }),
              "\nERROR: TimeSyncPort::configureCLxStates() - Invalid configureCLxStates value (7)!");
    // The output is already true when the unknown mode is refused, so a caller cannot take it as a
    // sign of success after an exception.
    EXPECT_TRUE(supported);
}

} // namespace
