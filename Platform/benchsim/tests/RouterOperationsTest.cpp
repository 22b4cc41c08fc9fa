// Router operations as a connection manager runs them through control
// packets: Operation Valid clearing when the operation is done, ROP_CMPLT of
// version 2 routers, each operation's answer, and the fault that keeps
// Operation Valid set beside a conforming bench.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "RouterClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/OperationValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using fields::Get;
using fields::Make;

// Sends router operations to simulated routers and compares the command, metadata and data they
// answer with what a conforming router or a named fault gives. A test builds its topology with
// m_Bench.make, and Run then carries one operation through that bench's client and hands back an
// OperationResult. Where the state before completion matters, the test writes ROUTER_CS_COMMAND
// itself and moves the clock by hand. Loops over faults or router specs make a new bench for each
// case, so no state passes between them, while steps within one bench build on each other and
// depend on their order.
const Route kRouterOperationsHost{};
const Route kRouterOperationsDevice1{1};

class RouterOperationsTest : public ::testing::Test
{
protected:
    // Needs a bench from m_Bench.make first. The defaults suit operations that take no input; the
    // rest pack their arguments into metadata, and NVM writes also pass a block of data.
    OperationResult Run(const Route& route, RouterOpcode opcode, std::uint32_t metadata = 0,
                        std::span<const std::uint32_t> data = {})
    {
        return m_Bench.client().operation(route, opcode, metadata, data);
    }

    RouterBench m_Bench;
};

struct RouterOperationsCompletionCase {
    const char* name;
    unsigned version;
    // Null stands for a conforming bench.
    const char* fault;
    Route route;
    // False when Operation Valid has to stay set long after the operation time.
    bool clears;
    std::size_t notifications;
};

//   [Host] 1 -> [Device 1] of the version in the table
TEST_F(RouterOperationsTest, OperationValidClearsWhenTheOperationIsDoneAndVersion2RoutersSaySo)
{
    // Only the second row expects a notification: a version 1 router clears Valid silently, and a
    // stuck router never reports completion. The last row runs on the host router, which the fault
    // leaves alone; version() there sets the device's version and the host stays at version 1, so
    // it clears Valid with 0 notifications.
    const RouterOperationsCompletionCase cases[] = {
        {"version 1", 1, nullptr, kRouterOperationsDevice1, true, 0},
        {"version 2", 2, nullptr, kRouterOperationsDevice1, true, 1},
        {"Valid stuck", 2, "router.operation.valid_stuck", kRouterOperationsDevice1, false, 0},
        {"Valid stuck spares the host router", 2, "router.operation.valid_stuck", kRouterOperationsHost, true, 0},
    };
    for (const RouterOperationsCompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().device(0, 1).version(c.version), c.fault);
        m_Bench.control().enumerate(kRouterOperationsDevice1);
        // The router has to be ready before it takes an operation. The notifications read right
        // after this are thrown away, so that the counts below cover this operation alone.
        m_Bench.clock().advance(model::kRouterReadyTime);
        (void)m_Bench.notifications(EventCode::ROP_CMPLT);

        // Written directly instead of through Run, because Run hands back a finished result and
        // the checks below have to see Valid while the operation is still running. Opcode and
        // Valid go in one dword, so the router never sees Valid with an older opcode.
        ASSERT_TRUE(m_Bench.control().writeDword(
            c.route, Space::Router, 0, ROUTER_CS_COMMAND,
            ROUTER_CS_26_OV | static_cast<std::uint32_t>(RouterOpcode::GetNvmSectorSize)));
        // Reads the register anew on each call, so the same check serves before and after the
        // clock moves. A read without an answer makes value() throw and fails the test instead of
        // passing for a cleared bit.
        const auto valid = [&] {
            return (m_Bench.control().readDword(c.route, Space::Router, 0, ROUTER_CS_COMMAND).value() &
                    ROUTER_CS_26_OV) != 0;
        };
        EXPECT_TRUE(valid()) << "set while the operation runs";
        EXPECT_TRUE(m_Bench.notifications(EventCode::ROP_CMPLT).empty()) << "not before it is done";
        // Exactly the operation time, with no margin: Valid has to be clear at this instant, not
        // some time after it.
        m_Bench.clock().advance(model::kRouterOperationTime);
        EXPECT_EQ(valid(), !c.clears);
        // The extra second shows that a stuck Valid does not clear late and that a cleared one
        // stays clear. It also gives a wrong or second notification time to show up in the count.
        m_Bench.clock().advance(1s);
        EXPECT_EQ(valid(), !c.clears);
        const std::vector<Answer> done = m_Bench.notifications(EventCode::ROP_CMPLT);
        ASSERT_EQ(done.size(), c.notifications);
        if (!done.empty()) {
            // The notification has to name the router that ran the operation, not just say that
            // some operation finished.
            EXPECT_EQ(done[0].route, c.route);
            EXPECT_EQ(done[0].notification.eventInfo, model::kRopOperationCompleted);
        }
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterOperationsTest, SoftwareWritesOpcodeAndValidOnlyTheRouterOwnsStatusAndOns)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    // Software tries to set status 5 and the not-supported bit along with opcode 0x24, but leaves
    // Valid out. The read that follows finds 0x24 alone: the router drops the bits it owns and
    // keeps the opcode.
    m_Bench.control().writeDword(kRouterOperationsDevice1, Space::Router, 0, ROUTER_CS_COMMAND,
                                 ROUTER_CS_26_ONS | Make(ROUTER_CS_26_STATUS_MASK, 5) | 0x24);
    EXPECT_EQ(m_Bench.control().readDword(kRouterOperationsDevice1, Space::Router, 0, ROUTER_CS_COMMAND), 0x24u)
        << "without Valid nothing runs";
    // An opcode the router does not know still completes. The refusal shows in the not-supported
    // bit, and the opcode stays readable in the command, so a caller has to look at more than
    // completion.
    const OperationResult unknown = Run(kRouterOperationsDevice1, static_cast<RouterOpcode>(0x99));
    ASSERT_TRUE(unknown.completed);
    EXPECT_TRUE(unknown.notSupported());
    EXPECT_EQ(Get(unknown.command, ROUTER_CS_26_OPCODE_MASK), 0x99u);
}

// One operation with its input and its full expected answer. When notSupported is set, only the
// opcode, the status and that flag are compared, and answeredMetadata has no effect.
struct RouterOperationsAnswerCase {
    const char* name;
    Route route;
    RouterOpcode opcode;
    std::uint32_t metadata;
    std::uint32_t status;
    bool notSupported;
    std::uint32_t answeredMetadata;
    // The first two data dwords of an operation that answers data.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> data;
};

//   [Host] 1 -> [Device 1] DP IN 5, PCIe up 6, DP IN 8 (no DP source)      PCIe down 7 on the host, host router version 2
TEST_F(RouterOperationsTest, EachOperationAnswersInItsMetadataStatusAndData)
{
    // Each modifier applies to the router named last, so version 2 and PCIe adapter 7 belong to
    // the host, and the device keeps version 1. In the same way adapterSpec changes only the
    // adapter added just before it, DP IN 8, which leaves DP IN 5 with its source.
    m_Bench.make(BenchBuilder()
                     .host()
                     .version(2)
                     .withPcie(7)
                     .device(0, 1)
                     .withDpIn(5)
                     .withPcie(6)
                     .withDpIn(8)
                     .adapterSpec([](fabric::ProtocolAdapterSpec& spec) { spec.source.attached = false; }));
    // A version 1 router lists capability 1 alone, a version 2 router lists 1 to 3. The highest
    // index is also what GetCapabilities answers in the low metadata bits, hence 1 and 3 in the
    // table.
    const std::uint32_t everyCapabilityV1 = CapabilityListSupported(1);
    const std::uint32_t everyCapabilityV2 = everyCapabilityV1 | CapabilityListSupported(2) | CapabilityListSupported(3);
    // Works out to 0x01000208, the second data dword of mapping entry 0. Both mapping rows expect
    // it, since the host has one PCIe downstream adapter and so a single entry.
    const std::uint32_t entry0Routing = (2u << 8 | 1u << 3) | (0x0100u << 16);
    // The rows share one bench, so their order counts: the second mapping row shows the wrap only
    // because the first has already stepped past the single entry, and the de-allocation fails
    // because no row before it allocated adapter 5. In the rows that fail with status 1, the
    // metadata comes back as it was written. The NVM read past the end leaves the length at 0,
    // which means 16 dwords or 64 bytes, and only 4 bytes remain at kNvmBytes - 4.
    const RouterOperationsAnswerCase cases[] = {
        {"NVM sector size", kRouterOperationsDevice1, RouterOpcode::GetNvmSectorSize, 0, 0, false, model::kNvmSectorSize, {}},
        {"NVM read of erased NVM", kRouterOperationsDevice1, RouterOpcode::NvmRead, 0x100 | (2u << 24), 0, false, 0x100 | (2u << 24),
         std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"NVM read past the end", kRouterOperationsDevice1, RouterOpcode::NvmRead, model::kNvmBytes - 4, 1, false,
         model::kNvmBytes - 4, {}},
        {"NVM offset past the end", kRouterOperationsDevice1, RouterOpcode::NvmSetOffset, model::kNvmBytes, 1, false,
         model::kNvmBytes, {}},
        {"NVM authenticate", kRouterOperationsDevice1, RouterOpcode::NvmAuthenticateWrite, 0, 0, false, 0, {}},
        {"capabilities of a version 1 router", kRouterOperationsDevice1, RouterOpcode::GetCapabilities, 0, 0, false, 1,
         std::pair{everyCapabilityV1, 0u}},
        {"capabilities of a version 2 router", kRouterOperationsHost, RouterOpcode::GetCapabilities, 0, 0, false, 3,
         std::pair{everyCapabilityV2, 0u}},
        {"a capability starts disabled", kRouterOperationsHost, RouterOpcode::GetCapabilities, 3, 0, false,
         3 | (3u << 8) | CAPABILITY_SUPPORTED, std::pair{0u, 0u}},
        {"a capability past the highest index", kRouterOperationsDevice1, RouterOpcode::GetCapabilities, 2, 1, false, 2, {}},
        {"setting capability 0", kRouterOperationsHost, RouterOpcode::SetCapabilities, 0x100, 1, false, 0x100, {}},
        {"DP resource of a DP IN adapter", kRouterOperationsDevice1, RouterOpcode::QueryDpResource, 5, 0, false, 5, {}},
        {"DP resource of a PCIe adapter", kRouterOperationsDevice1, RouterOpcode::QueryDpResource, 6, 1, false, 6, {}},
        {"DP resource of a DP IN adapter without a source", kRouterOperationsDevice1, RouterOpcode::QueryDpResource, 8, 1,
         false, 8, {}},
        {"allocating a DP IN adapter without a source", kRouterOperationsDevice1, RouterOpcode::AllocateDpResource, 8, 1,
         false, 8, {}},
        {"de-allocating what is not allocated", kRouterOperationsDevice1, RouterOpcode::DeallocateDpResource, 5, 1, false, 5, {}},
        {"PCIe mapping entry 0", kRouterOperationsHost, RouterOpcode::GetPcieDownstreamEntryMapping, 0, 0, false, 0x0001,
         std::pair{7u << 1, entry0Routing}},
        {"PCIe mapping after the last entry starts again, whatever index is written", kRouterOperationsHost,
         RouterOpcode::GetPcieDownstreamEntryMapping, 0x0100, 0, false, 0x0001, std::pair{7u << 1, entry0Routing}},
        {"PCIe mapping without PCIe downstream adapters", kRouterOperationsDevice1, RouterOpcode::GetPcieDownstreamEntryMapping, 0,
         1, false, 0, {}},
        {"container ID of a router without a USB 3.2 hub", kRouterOperationsHost, RouterOpcode::GetContainerId, 0, 0, true, 0, {}},
        {"container ID of a version 1 router", kRouterOperationsDevice1, RouterOpcode::GetContainerId, 0, 0, true, 0, {}},
        {"connect DP OUT", kRouterOperationsDevice1, RouterOpcode::ConnectDpOut, 0, 0, true, 0, {}},
        {"block sideband port operations", kRouterOperationsDevice1, RouterOpcode::BlockSidebandPortOperations, 0, 0, false, 0, {}},
        {"unblock sideband port operations", kRouterOperationsDevice1, RouterOpcode::UnblockSidebandPortOperations, 0, 0, false, 0, {}},
    };
    for (const RouterOperationsAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OperationResult result = Run(c.route, c.opcode, c.metadata);
        ASSERT_TRUE(result.completed);
        // The router leaves the opcode in the command register when it finishes, also for an
        // operation it does not support.
        EXPECT_EQ(Get(result.command, ROUTER_CS_26_OPCODE_MASK), static_cast<std::uint32_t>(c.opcode));
        EXPECT_EQ(result.status(), c.status);
        EXPECT_EQ(result.notSupported(), c.notSupported);
        if (c.notSupported)
            continue;
        EXPECT_EQ(result.metadata, c.answeredMetadata);
        // Rows without data do not check the data dwords at all, so a change there would go
        // unnoticed by this test.
        if (c.data) {
            EXPECT_EQ(result.data[0], c.data->first);
            EXPECT_EQ(result.data[1], c.data->second);
        }
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterOperationsTest, NvmWritesLandAtTheOffsetAndReadBack)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    DataDwords block{};
    // Each dword differs from its neighbours and from erased NVM: dword 15 is 0xA500000F. A block
    // that lands shifted or only in part therefore cannot compare equal.
    for (std::size_t k = 0; k < block.size(); ++k)
        block[k] = 0xA5000000u | static_cast<std::uint32_t>(k);
    // The offset is set once and counts in bytes. Each write of 16 dwords moves it on by 0x40, so
    // the two blocks land at 0x1000 and 0x1040 and the first untouched byte is at 0x1080, which
    // the reads below rely on.
    ASSERT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::NvmSetOffset, 0x1000).status(), 0u);
    ASSERT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::NvmWrite, 0, block).status(), 0u);
    ASSERT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::NvmWrite, 0, block).status(), 0u) << "the offset moved on by 64 bytes";

    const OperationResult first = Run(kRouterOperationsDevice1, RouterOpcode::NvmRead, 0x1000);
    EXPECT_EQ(first.data, block) << "length 0 reads 16 dwords";
    // The length in dwords sits above the address, from bit 24. With 2 there, dwords 0 and 1 carry
    // data and the rest of the answer stays zero.
    const OperationResult second = Run(kRouterOperationsDevice1, RouterOpcode::NvmRead, 0x1040 | (2u << 24));
    EXPECT_EQ(second.data[0], block[0]);
    EXPECT_EQ(second.data[1], block[1]);
    EXPECT_EQ(second.data[2], 0u) << "two dwords asked";
    const OperationResult after = Run(kRouterOperationsDevice1, RouterOpcode::NvmRead, 0x1080 | (1u << 24));
    EXPECT_EQ(after.data[0], 0xFFFFFFFFu) << "erased beyond what was written";

    // Replugging resets the router. The link has to train again and the host's adapter 1 has to be
    // unlocked before the device can be reached, so these four steps keep their order.
    m_Bench.fabric().unplug(kRouterOperationsDevice1);
    m_Bench.fabric().plug(kRouterOperationsDevice1);
    m_Bench.clock().advance(model::kLinkTrainingTime);
    m_Bench.control().unlock(kRouterOperationsHost, 1);
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::NvmRead, 0x1000).data, block) << "the NVM keeps its contents";
}

//   [Host] 1 -> [Device 1] DP IN 5
TEST_F(RouterOperationsTest, ADpResourceIsAllocatedOnceUntilItIsDeallocated)
{
    struct Step {
        // The DP resource operation to run; its adapter is fixed at 5 in the loop.
        RouterOpcode opcode;
        std::uint32_t status;
    };
    const struct {
        const char* fault;
        // The status of allocating the same adapter again while it is still allocated: success on
        // a conforming router, 1 with the fault.
        std::uint32_t secondAllocation;
    } cases[] = {{nullptr, 0}, {"router.dp_resource.reallocate_fails", 1}};
    for (const auto& c : cases) {
        BenchBuilder builder;
        builder.host().device(0, 1).withDpIn(5);
        if (c.fault)
            builder.fault(c.fault);
        m_Bench.make(builder);
        // Allocation is a state, not a count. On the conforming bench the statuses run 0, 1, 0, 0,
        // 0, 1: the query fails while the adapter is taken, the repeated allocation succeeds, and
        // still a single de-allocation frees it, so the last one finds nothing to free.
        const Step steps[] = {
            {RouterOpcode::AllocateDpResource, 0},   {RouterOpcode::QueryDpResource, 1},
            {RouterOpcode::AllocateDpResource, c.secondAllocation}, {RouterOpcode::DeallocateDpResource, 0},
            {RouterOpcode::QueryDpResource, 0},      {RouterOpcode::DeallocateDpResource, 1},
        };
        for (const auto& step : steps)
            EXPECT_EQ(Run(kRouterOperationsDevice1, step.opcode, 5).status(), step.status)
                << static_cast<int>(step.opcode) << (c.fault ? c.fault : " conforming");
    }
}

//   [Host] 1 -> [Device 1] version 2, under test by default
TEST_F(RouterOperationsTest, SetCapabilitiesEnablesUntilResetUnlessTheFaultIgnoresIt)
{
    const std::uint32_t hotPlugFailure = static_cast<std::uint32_t>(RouterCapability::HotPlugFailureIndication);
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list without one element type to deduce.
    for (const char* fault : {static_cast<const char*>(nullptr), "router.capabilities.enable_ignored"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        BenchBuilder builder;
        builder.host().device(0, 1).version(2);
        m_Bench.make(builder, fault);
        // This answers success with the fault too. The ignored enable shows only when the
        // capability is read back, so the status alone proves nothing about it.
        ASSERT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::SetCapabilities, hotPlugFailure | CAPABILITY_SET_ENABLE)
                      .status(),
                  0u);
        const bool enabled = fault == nullptr;
        EXPECT_EQ((Run(kRouterOperationsDevice1, RouterOpcode::GetCapabilities, hotPlugFailure).metadata &
                   CAPABILITY_ENABLED) != 0,
                  enabled);
        // Index 0 asks for the list of capabilities instead of one of them. Supported bits 1 to 3
        // stay the same in both cases, and only the enabled bit of capability 1 follows the
        // setting.
        EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::GetCapabilities, 0).data[0],
                  CapabilityListSupported(1) | CapabilityListSupported(2) | CapabilityListSupported(3) |
                      (enabled ? CapabilityListEnabled(1) : 0u));
        m_Bench.fabric().unplug(kRouterOperationsDevice1);
        m_Bench.fabric().plug(kRouterOperationsDevice1);
        m_Bench.clock().advance(model::kLinkTrainingTime);
        m_Bench.control().unlock(kRouterOperationsHost, 1);
        // With the fault the capability was never enabled, so this check tells something new only
        // in the conforming case.
        EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::GetCapabilities, hotPlugFailure).metadata &
                      CAPABILITY_ENABLED,
                  0u)
            << "a reset clears the enables";
    }
}

// Each parameter fault leaves its parameter out of the router under test's answer:
//   [Host] 1 -> [Device 1] version 2, under test
TEST_F(RouterOperationsTest, BufferAllocationFaultsLeaveTheirParameterOut)
{
    // Each fault is paired with the parameter ID it removes from the answer.
    const std::pair<const char*, std::uint32_t> faults[] = {
        {"router.buffer_allocation.parameter_missing", 1},
        {"router.buffer_allocation.gen_t_missing", 6},
    };
    for (const auto& [fault, missing] : faults) {
        SCOPED_TRACE(fault);
        m_Bench.make(BenchBuilder().host().device(0, 1).version(2).withDpIn(5), fault);
        const OperationResult answer = Run(kRouterOperationsDevice1, RouterOpcode::BufferAllocationRequest, 0);
        ASSERT_EQ(answer.status(), 0u);
        // Version 2 device routers normally answer five parameters, so 4 shows that one is gone,
        // and the loop shows which one. The loop stops at the count because the dwords after it
        // hold no parameters.
        const std::uint32_t count = Get(answer.metadata, BUFFER_ALLOCATION_COUNT_MASK);
        EXPECT_EQ(count, 4u);
        for (std::uint32_t k = 0; k < count; ++k)
            EXPECT_NE(Get(answer.data[k], BUFFER_PARAMETER_ID_MASK), missing) << k;
    }
}

//   [Host] 1 -> [Device 1] version 2
TEST_F(RouterOperationsTest, BufferAllocationAnswersTheParametersOfTheRouterAndPerPortOnceEnabled)
{
    m_Bench.make(BenchBuilder().host().device(0, 1).version(2).withDpIn(5));
    const OperationResult device = Run(kRouterOperationsDevice1, RouterOpcode::BufferAllocationRequest, 0);
    ASSERT_EQ(device.status(), 0u);
    ASSERT_EQ(Get(device.metadata, BUFFER_ALLOCATION_COUNT_MASK), 5u) << "1 to 4 and 6 on a version 2 device router";
    // Each dword holds the parameter ID in its low bits and the value from bit 16: 1 | (109 << 16)
    // is 0x006D0001. The order is checked too, with ID 6 directly after 4.
    const std::uint32_t expected[] = {1 | (109u << 16), 2 | (1u << 16), 3 | (18u << 16), 4 | (32u << 16),
                                      6 | (54u << 16)};
    for (std::size_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(device.data[k], expected[k]) << k;
    // The first dword after the count has to be zero, so no sixth parameter slips in uncounted.
    EXPECT_EQ(device.data[5], 0u);

    const OperationResult host = Run(kRouterOperationsHost, RouterOpcode::BufferAllocationRequest, 0);
    EXPECT_EQ(Get(host.metadata, BUFFER_ALLOCATION_COUNT_MASK), 5u) << "1 to 5 on a version 1 host router";
    // ID 5 appears on the host in the place where the device has 6; 5 | (14 << 16) is 0x000E0005.
    EXPECT_EQ(host.data[4], 5 | (14u << 16));

    // While this capability is enabled, the metadata of a buffer allocation request names an
    // adapter; while it is disabled, the same metadata is ignored. The steps below go through both
    // states in turn.
    const std::uint32_t perPort = static_cast<std::uint32_t>(RouterCapability::BufferAllocationPerUsb4Port);
    ASSERT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::SetCapabilities, perPort | CAPABILITY_SET_ENABLE).status(), 0u);
    // The answer packs the highest index, 3, in the low bits, the index asked for from bit 8, and
    // the two state flags above them.
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::GetCapabilities, perPort).metadata,
              3 | (perPort << 8) | CAPABILITY_SUPPORTED | CAPABILITY_ENABLED);
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::GetCapabilities, 0).data[0] & CapabilityListEnabled(perPort),
              CapabilityListEnabled(perPort)) << "the list shows it enabled";
    // 0x40 | 1 is 0x41; without bit 6 it names adapter 1, so the request succeeds.
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::BufferAllocationRequest, 0x40 | 1).status(), 0u)
        << "lane adapter 1, the bits above the adapter cut off";
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::BufferAllocationRequest, 5).status(), 1u) << "a DP adapter is no port";
    const OperationResult router = Run(kRouterOperationsDevice1, RouterOpcode::BufferAllocationRequest, 0);
    EXPECT_EQ(router.status(), 0u) << "adapter 0 asks for the router's allocation";
    EXPECT_EQ(Get(router.metadata, BUFFER_ALLOCATION_COUNT_MASK), 5u);
    // Without CAPABILITY_SET_ENABLE the same operation disables the capability. Adapter 5, refused
    // a moment ago, is then accepted again because its number no longer matters.
    ASSERT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::SetCapabilities, perPort).status(), 0u);
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::GetCapabilities, perPort).metadata,
              3 | (perPort << 8) | CAPABILITY_SUPPORTED);
    EXPECT_EQ(Run(kRouterOperationsDevice1, RouterOpcode::BufferAllocationRequest, 5).status(), 0u) << "per router again";
}

} // namespace

namespace {

struct PcieMappingCase {
    const char* fault;
    // The Entry Index of four executions in a row on a router with two PCIe downstream adapters.
    std::uint32_t indexes[4];
    // The status of the fourth execution only; the three before it are not compared.
    std::uint32_t lastStatus;
};

//   [Host: PCIe down 7 and 8, under test]
TEST_F(RouterOperationsTest, PcieMappingStepsThroughItsEntriesItselfAndStartsAgainAfterTheLast)
{
    // With two entries a conforming router answers 0, 1, 0, 1. Without the wrap it steps to 2, one
    // past the last entry, stays there and ends with status 1.
    const PcieMappingCase cases[] = {
        {nullptr, {0, 1, 0, 1}, 0},
        {"router.pcie_mapping.index_stuck", {0, 0, 0, 0}, 0},
        {"router.pcie_mapping.no_wrap", {0, 1, 2, 2}, 1},
    };
    for (const PcieMappingCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        RouterSpec host;
        // These faults act on the router under test, which is the device by default, so the host
        // has to be marked for them to reach it.
        host.underTest = true;
        host.adapters = {{7, AdapterType::PcieDown}, {8, AdapterType::PcieDown}};
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host);
        m_Bench.make(builder, c.fault);
        // Declared outside the loop so that the status of the last execution is still there to
        // check after it.
        OperationResult result;
        for (const std::uint32_t expected : c.indexes) {
            // The index written is no input: the router answers the entry it is at.
            result = Run(kRouterOperationsHost, RouterOpcode::GetPcieDownstreamEntryMapping,
                         Make(PCIE_MAPPING_ENTRY_INDEX_MASK, 1));
            EXPECT_EQ(Get(result.metadata, PCIE_MAPPING_ENTRY_INDEX_MASK), expected);
            // The entry count stays 2 also when the index has run past the table.
            EXPECT_EQ(Get(result.metadata, PCIE_MAPPING_ENTRY_COUNT_MASK), 2u);
        }
        EXPECT_EQ(result.status(), c.lastStatus);
    }
}

//   [Host] 1 -> [Device 1 under test: no PCIe adapter]
TEST_F(RouterOperationsTest, PcieMappingIsNotSupportedWithoutPcieAdaptersButWithTheFault)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.pcie_mapping.answered_without_pcie"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        RouterSpec device;
        device.underTest = true;
        // A USB 3 adapter and no PCIe adapter of either direction. A router with only a PCIe
        // upstream adapter supports the operation and fails it with status 1; here the operation
        // itself is not supported.
        device.adapters = {{8, AdapterType::Usb3Up}};
        BenchBuilder builder;
        builder.host().device(0, 1, device);
        m_Bench.make(builder, fault);
        const OperationResult result = Run(kRouterOperationsDevice1, RouterOpcode::GetPcieDownstreamEntryMapping, 0);
        EXPECT_EQ(result.notSupported(), fault == nullptr);
        if (!fault)
            continue;
        EXPECT_EQ(result.status(), 0u);
        EXPECT_EQ(Get(result.metadata, PCIE_MAPPING_ENTRY_COUNT_MASK), 0u) << "a table of no entries";
        EXPECT_EQ(Get(result.metadata, PCIE_MAPPING_ENTRY_INDEX_MASK), 0u);
    }
}

//   [Host under test] 1 -> [Device 1]: the fault zeroes the sector size of the router under test only.
TEST_F(RouterOperationsTest, NvmSectorSizeIsZeroOnlyOnTheRouterUnderTestWithTheFault)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.nvm.sector_size_zero"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        RouterSpec host;
        host.underTest = true;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1);
        m_Bench.make(builder, fault);
        // The fault leaves the status at success, so a caller that checks only the status would go
        // on with a sector size of 0.
        const OperationResult result = Run(kRouterOperationsHost, RouterOpcode::GetNvmSectorSize);
        EXPECT_EQ(result.status(), 0u);
        EXPECT_EQ(Get(result.metadata, NVM_SECTOR_SIZE_MASK), fault ? 0u : model::kNvmSectorSize);
    }
}

//   [Host under test, its NVM as the case says] 1 -> [Device 1]
TEST_F(RouterOperationsTest, ARouterWithoutNvmAnswersEachNvmOperationAsItsDefinitionSays)
{
    struct NvmCase {
        NvmSupport nvm;
        RouterOpcode opcode;
        bool notSupported;
        std::uint32_t status;
    };
    // With NotImplemented the router knows the NVM operations and refuses them through the status,
    // which differs by operation. With Unsupported it sets the not-supported bit and the status
    // still reads ROUTER_OP_SUCCESS, so that bit has to be looked at first. DROM Read succeeds in
    // both cases, as it does not depend on the NVM.
    const NvmCase cases[] = {
        {NvmSupport::NotImplemented, RouterOpcode::GetNvmSectorSize, false, ROUTER_OP_NVM_NOT_IMPLEMENTED},
        {NvmSupport::NotImplemented, RouterOpcode::NvmSetOffset, false, ROUTER_OP_NVM_NOT_IMPLEMENTED},
        {NvmSupport::NotImplemented, RouterOpcode::NvmAuthenticateWrite, false, ROUTER_OP_AUTHENTICATE_NO_NVM},
        {NvmSupport::NotImplemented, RouterOpcode::NvmRead, false, ROUTER_OP_FAILED},
        {NvmSupport::NotImplemented, RouterOpcode::NvmWrite, false, ROUTER_OP_FAILED},
        {NvmSupport::NotImplemented, RouterOpcode::DromRead, false, ROUTER_OP_SUCCESS},
        {NvmSupport::Unsupported, RouterOpcode::GetNvmSectorSize, true, ROUTER_OP_SUCCESS},
        {NvmSupport::Unsupported, RouterOpcode::NvmRead, true, ROUTER_OP_SUCCESS},
        {NvmSupport::Unsupported, RouterOpcode::DromRead, false, ROUTER_OP_SUCCESS},
    };
    for (const NvmCase& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.opcode));
        RouterSpec host;
        host.nvm = c.nvm;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1);
        m_Bench.make(builder);
        // DROM Read of one dword; the others take their metadata as it is.
        const bool drom = c.opcode == RouterOpcode::DromRead;
        const OperationResult result = Run(kRouterOperationsHost, c.opcode, drom ? Make(DROM_SIZE_MASK, 1) : 0);
        ASSERT_TRUE(result.completed);
        EXPECT_EQ(result.notSupported(), c.notSupported);
        EXPECT_EQ(result.status(), c.status);
    }
}

//   [Host under test without the capability operations] 1 -> [Device 1]
TEST_F(RouterOperationsTest, AnOperationTheRouterDoesNotImplementIsNotSupported)
{
    RouterSpec host;
    // Only the listed opcodes are refused. Capability index 1 is valid on a router that implements
    // them, so the refusal below comes from this list and not from the index.
    host.unsupportedOperations = {RouterOpcode::GetCapabilities, RouterOpcode::SetCapabilities};
    BenchBuilder builder;
    builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1);
    m_Bench.make(builder);
    for (const RouterOpcode opcode : {RouterOpcode::GetCapabilities, RouterOpcode::SetCapabilities}) {
        const OperationResult result = Run(kRouterOperationsHost, opcode, 1);
        ASSERT_TRUE(result.completed);
        EXPECT_TRUE(result.notSupported()) << static_cast<unsigned>(opcode);
    }
    const OperationResult other = Run(kRouterOperationsHost, RouterOpcode::GetNvmSectorSize);
    ASSERT_TRUE(other.completed);
    EXPECT_FALSE(other.notSupported()) << "the others it implements";
}

//   [Host] 1 -> [Device 1 without PCIe adapters]
TEST_F(RouterOperationsTest, PcieMappingIsNotSupportedWithoutPcieAdapters)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    m_Bench.control().enumerate(kRouterOperationsDevice1);
    m_Bench.clock().advance(model::kRouterReadyTime);
    EXPECT_TRUE(Run(kRouterOperationsDevice1, RouterOpcode::GetPcieDownstreamEntryMapping).notSupported());
}

} // namespace
