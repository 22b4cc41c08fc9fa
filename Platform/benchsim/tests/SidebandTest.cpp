// The sideband mailbox of the USB4 port capability, driven through control
// packets as a connection manager drives it: the targets it reaches (the port
// itself, the link partner, the re-timers by index), Pending, No Response,
// Result Code and Length, POP_CMPLT of version 2 routers, the port
// operations, and each sideband fault beside a conforming bench.
#include <gtest/gtest.h>

#include <algorithm>

#include "RouterClient.h"
#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/OperationValues.h"
#include "benchsim/fabric/SidebandTransaction.h"
#include "benchsim/fabric/Usb4PortRegisters.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using fields::Make;
using Target = SidebandTarget;

const Route kHost{};
const Route kSidebandDevice1{1};
constexpr std::uint16_t kMailbox = model::kUsb4PortCapability + PORT_CS_1;
constexpr std::uint32_t kNotAnswered = 0xDEADBEEF;

LinkSpec Retimers(unsigned count)
{
    LinkSpec link;
    link.retimers = count;
    return link;
}

class SidebandTest : public ::testing::Test
{
protected:
    SidebandResult Access(const Route& route, std::uint8_t adapter, SidebandRequest request)
    {
        return m_Bench.client().sideband(route, adapter, request);
    }
    std::uint32_t Read(const Route& route, std::uint8_t adapter, std::uint8_t reg, Target target,
                       std::uint8_t index = 0)
    {
        return m_Bench.client().sidebandDword(route, adapter, reg, target, index);
    }
    SidebandResult Write(const Route& route, std::uint8_t adapter, std::uint8_t reg, std::uint32_t value,
                         Target target, std::uint8_t index = 0)
    {
        SidebandRequest request;
        request.reg = reg;
        request.target = target;
        request.write = true;
        request.retimerIndex = index;
        request.data = std::span(&value, 1);
        return Access(route, adapter, request);
    }
    // Runs a port operation and reads its Opcode register back.
    std::uint32_t PortOperation(const Route& route, std::uint8_t adapter, Target target, std::uint8_t index,
                                std::uint32_t opcode, std::uint32_t metadata = 0)
    {
        EXPECT_TRUE(Write(route, adapter, SB_METADATA, metadata, target, index).completed);
        EXPECT_TRUE(Write(route, adapter, SB_OPCODE, opcode, target, index).completed);
        return Read(route, adapter, SB_OPCODE, target, index);
    }
    std::uint32_t Mailbox(const Route& route, std::uint8_t adapter)
    {
        return m_Bench.control().readDword(route, Space::Adapter, adapter, kMailbox).value();
    }

    RouterBench m_Bench;
};

struct ReachCase {
    const char* name;
    Route from;
    std::uint8_t adapter;
    Target target;
    std::uint8_t index;
    std::uint32_t productId; // kNotAnswered: No Response
};

//   [Host] 1 --re-timer 1--re-timer 2-- 1 [Device 1]
TEST_F(SidebandTest, TheMailboxReachesThePortThePartnerAndTheRetimersByIndex)
{
    m_Bench.make(BenchBuilder().host().device(0, 1, RouterSpec{}, Retimers(2)));
    const std::uint32_t hostId = model::kHostRouterProductId;
    const std::uint32_t deviceId = model::kDeviceRouterProductId;
    const std::uint32_t nearHost = model::kRetimerProductId + 1;
    const std::uint32_t nearDevice = model::kRetimerProductId + 2;
    const ReachCase cases[] = {
        {"the host's own port", kHost, 1, Target::Router, 0, hostId},
        {"the host's partner", kHost, 1, Target::LinkPartner, 0, deviceId},
        {"re-timer 1 from the host", kHost, 1, Target::Retimer, 1, nearHost},
        {"re-timer 2 from the host", kHost, 1, Target::Retimer, 2, nearDevice},
        {"index 0 passes the re-timers to the far port", kHost, 1, Target::Retimer, 0, deviceId},
        {"index 3: no such re-timer", kHost, 1, Target::Retimer, 3, kNotAnswered},
        {"index 7: no such re-timer", kHost, 1, Target::Retimer, 7, kNotAnswered},
        {"re-timer 1 from the device is the one nearest it", kSidebandDevice1, 1, Target::Retimer, 1, nearDevice},
        {"re-timer 2 from the device", kSidebandDevice1, 1, Target::Retimer, 2, nearHost},
        {"index 0 from the device", kSidebandDevice1, 1, Target::Retimer, 0, hostId},
        {"the device's partner", kSidebandDevice1, 1, Target::LinkPartner, 0, hostId},
        {"no active cable: near-end cable re-timer", kHost, 1, Target::NearEndCableRetimer, 0, kNotAnswered},
        {"no active cable: far-end cable re-timer", kHost, 1, Target::FarEndCableRetimer, 0, kNotAnswered},
        {"nothing on port 2: partner", kHost, 3, Target::LinkPartner, 0, kNotAnswered},
        {"nothing on port 2: index 0", kHost, 3, Target::Retimer, 0, kNotAnswered},
        {"nothing on port 2: its own registers", kHost, 3, Target::Router, 0, hostId},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        SidebandRequest request;
        request.reg = SB_PRODUCT_ID;
        request.target = c.target;
        request.retimerIndex = c.index;
        const SidebandResult result = Access(c.from, c.adapter, request);
        ASSERT_TRUE(result.completed);
        EXPECT_FALSE(result.resultCode());
        EXPECT_EQ(result.noResponse(), c.productId == kNotAnswered);
        if (c.productId != kNotAnswered) {
            EXPECT_EQ(result.length(), 4u);
            EXPECT_EQ(result.data[0], c.productId);
        }
    }
    EXPECT_EQ(Read(kSidebandDevice1, 1, SB_VENDOR_ID, Target::LinkPartner), model::kVendorId);
    EXPECT_EQ(Read(kHost, 1, SB_VENDOR_ID, Target::Retimer, 1), model::kRetimerVendorId);
}

//   [Host] 1 -> [Device 1]
TEST_F(SidebandTest, PendingStaysSetUntilTheTransactionIsOver)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    ControlClient& control = m_Bench.control();
    const std::uint32_t partnerRead = Make(PORT_CS_1_ADDRESS_MASK, SB_METADATA) | Make(PORT_CS_1_LENGTH_MASK, 4) |
                                      Make(PORT_CS_1_TARGET_MASK, static_cast<std::uint32_t>(Target::LinkPartner));
    // As the library writes it: the fields first, then Pending alone.
    control.writeDword(kHost, Space::Adapter, 1, kMailbox, partnerRead | PORT_CS_1_NR | PORT_CS_1_RC);
    EXPECT_EQ(Mailbox(kHost, 1), partnerRead) << "no transaction without Pending; NR and RC are the router's";
    control.writeDword(kHost, Space::Adapter, 1, kMailbox, partnerRead | PORT_CS_1_PND);
    EXPECT_TRUE(Mailbox(kHost, 1) & PORT_CS_1_PND);
    m_Bench.clock().advance(model::kSidebandAccessTime - 1us);
    EXPECT_TRUE(Mailbox(kHost, 1) & PORT_CS_1_PND);
    m_Bench.clock().advance(1us);
    EXPECT_EQ(Mailbox(kHost, 1), partnerRead);

    const std::uint32_t nobody = Make(PORT_CS_1_ADDRESS_MASK, SB_METADATA) | Make(PORT_CS_1_LENGTH_MASK, 4) |
                                 Make(PORT_CS_1_TARGET_MASK, static_cast<std::uint32_t>(Target::Retimer)) |
                                 Make(PORT_CS_1_RETIMER_INDEX_MASK, 5);
    control.writeDword(kHost, Space::Adapter, 1, kMailbox, nobody | PORT_CS_1_PND);
    m_Bench.clock().advance(model::kSidebandResponseTimeout - 1us);
    EXPECT_TRUE(Mailbox(kHost, 1) & PORT_CS_1_PND) << "the router waits for an answer";
    m_Bench.clock().advance(1us);
    EXPECT_EQ(Mailbox(kHost, 1), (nobody & ~PORT_CS_1_LENGTH_MASK) | PORT_CS_1_NR) << "nothing returned";
}

//   [Host] 1 -> [Device 1]
TEST_F(SidebandTest, WritesLandAndLengthIsWhatTheRegisterTookOrGave)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    ASSERT_EQ(Write(kHost, 1, SB_METADATA, 0xCAFEF00D, Target::LinkPartner).length(), 4u);
    EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::Retimer, 0), 0xCAFEF00Du) << "index 0 reaches the same port";
    EXPECT_EQ(Read(kSidebandDevice1, 1, SB_METADATA, Target::Router), 0xCAFEF00Du) << "the device's own register";
    EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::Router), 0u) << "the host's is another";
    Write(kHost, 1, SB_PRODUCT_ID, 0x12345678, Target::LinkPartner);
    EXPECT_EQ(Read(kHost, 1, SB_PRODUCT_ID, Target::LinkPartner), model::kDeviceRouterProductId) << "read only";
    const std::uint32_t mailboxAndData[] = {
        Make(PORT_CS_1_ADDRESS_MASK, SB_METADATA) | Make(PORT_CS_1_LENGTH_MASK, 4) |
            Make(PORT_CS_1_TARGET_MASK, static_cast<std::uint32_t>(Target::LinkPartner)) | PORT_CS_1_WNR |
            PORT_CS_1_PND,
        0x600DF00D};
    m_Bench.control().write(kHost, Space::Adapter, 1, kMailbox, mailboxAndData);
    m_Bench.clock().advance(model::kSidebandAccessTime);
    EXPECT_EQ(Read(kSidebandDevice1, 1, SB_METADATA, Target::Router), 0x600DF00Du)
        << "data written with the mailbox in one request belongs to its transaction";

    const struct {
        const char* name;
        std::uint8_t reg;
        std::uint8_t length;
        bool resultCode;
        std::uint32_t returned;
    } cases[] = {
        {"longer than the register", SB_METADATA, 8, false, 4},
        {"part of a register", SB_METADATA, 3, false, 3},
        {"the Data register", SB_DATA, 64, false, 64},
        {"a register the bench does not model", 40, 6, false, 6},
        {"more than the mailbox holds", SB_DATA, 65, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SidebandRequest request;
        request.reg = c.reg;
        request.length = c.length;
        request.target = Target::LinkPartner;
        const SidebandResult result = Access(kHost, 1, request);
        ASSERT_TRUE(result.completed);
        EXPECT_EQ(result.resultCode(), c.resultCode);
        EXPECT_EQ(result.length(), c.returned);
    }
    SidebandRequest invalid;
    invalid.target = static_cast<Target>(3);
    EXPECT_TRUE(Access(kHost, 1, invalid).resultCode()) << "target 3";
}

struct WriteRuleCase {
    const char* name;
    const char* fault;
    std::uint8_t reg;
    std::uint8_t length;
    bool refused;
    std::uint32_t after; // the register's first dword read back; before: 0x11223344 in Metadata
};

//   [Host] 1 -> [Device 1] and [Host] 1 --re-timer 1-- 1 [Device 1]: writes from the host to the partner
TEST_F(SidebandTest, WritesTheRegisterCannotTakeAreRefusedAndChangeNothing)
{
    constexpr std::uint32_t kBefore = 0x11223344;
    constexpr std::uint8_t kUndefined = 128;
    const std::uint32_t vendor = model::kVendorId;
    const WriteRuleCase cases[] = {
        {"whole register", nullptr, SB_METADATA, 4, false, 0xFFFFFFFF},
        {"short write changes only its bytes", nullptr, SB_METADATA, 3, false, 0x11FFFFFF},
        {"longer than the register", nullptr, SB_METADATA, 5, true, kBefore},
        {"length mismatch", nullptr, SB_METADATA, 9, true, kBefore},
        {"read-only register", nullptr, SB_VENDOR_ID, 4, true, vendor},
        {"undefined register", nullptr, kUndefined, 4, true, 0},
        {"read-only Link Configuration", nullptr, SB_LINK_CONFIGURATION, 3, true, 0},
        {"fault: undefined accepted", "router.sideband.undefined_write_accepted", kUndefined, 4, false, 0},
        {"fault: long accepted", "router.sideband.long_write_accepted", SB_METADATA, 9, false, 0xFFFFFFFF},
        {"fault: read-only written", "router.sideband.read_only_written", SB_VENDOR_ID, 4, false, 0xFFFFFFFF},
        {"fault: short refused", "router.sideband.short_write_refused", SB_METADATA, 3, true, kBefore},
    };
    const std::uint32_t ones[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (const unsigned retimers : {0u, 1u}) {
        for (const WriteRuleCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (retimers ? " at re-timer 1" : " at the partner"));
            m_Bench.make(BenchBuilder().host().device(0, 1, RouterSpec{}, Retimers(retimers)), c.fault);
            const Target target = retimers ? Target::Retimer : Target::LinkPartner;
            const std::uint8_t index = retimers ? 1 : 0;
            ASSERT_EQ(Write(kHost, 1, SB_METADATA, kBefore, target, index).length(), 4u);
            SidebandRequest request;
            request.reg = c.reg;
            request.length = c.length;
            request.target = target;
            request.retimerIndex = index;
            request.write = true;
            request.data = ones;
            const SidebandResult result = Access(kHost, 1, request);
            ASSERT_TRUE(result.completed);
            EXPECT_FALSE(result.noResponse());
            EXPECT_EQ(result.resultCode(), c.refused);
            EXPECT_EQ(result.length(), c.refused ? 0u : c.length);
            // A re-timer's vendor is its own.
            const bool retimerVendor = retimers && c.reg == SB_VENDOR_ID && c.refused;
            const std::uint32_t after = retimerVendor ? model::kRetimerVendorId : c.after;
            if (c.reg != SB_LINK_CONFIGURATION) {
                EXPECT_EQ(Read(kHost, 1, c.reg, target, index), after) << std::hex;
            }
        }
    }
}

struct DleCase {
    const char* name;
    const char* fault;
    bool writeRefused;
    std::uint32_t readBack;
};

//   [Host] 1 -> [Device 1]: a dword holding FEh bytes written to the partner's Metadata and read back
TEST_F(SidebandTest, FEhDataBytesCrossTheWireWithADleTheReceiverStrips)
{
    constexpr std::uint32_t kPattern = 0xFE00FE00;
    const DleCase cases[] = {
        {"conforming", nullptr, false, kPattern},
        {"DLE not stripped", "router.sideband.dle_not_stripped", true, 0},
        {"FEh doubled in responses", "router.sideband.fe_doubled", false, 0x00FEFE00},
    };
    for (const DleCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().device(0, 1), c.fault);
        const SidebandResult written = Write(kHost, 1, SB_METADATA, kPattern, Target::LinkPartner);
        ASSERT_TRUE(written.completed);
        EXPECT_EQ(written.resultCode(), c.writeRefused);
        EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::LinkPartner), c.readBack) << std::hex;
    }
    // On the wire: a DLE before each FEh, stripped again when the record is read.
    SidebandRecord record;
    record.write = true;
    record.length = 4;
    record.data = {0x00, 0xFE, 0x00, 0xFE};
    const std::vector<std::uint8_t> bytes = record.bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xFE), 4);
    EXPECT_EQ(SidebandRecord::From(bytes)->data, record.data);
}

//   [Host] 1 -> [Device 1], the device playing the exerciser
TEST_F(SidebandTest, ASilentPartnerLeavesTransactionsUnansweredAndNoResponseMarksThem)
{
    const LinkActionKind* silence = LinkActionKind::Find("SidebandSilent");
    ASSERT_NE(silence, nullptr);
    std::vector<std::int64_t> on;
    EXPECT_EQ(silence->read({"On"}, on), "");
    EXPECT_NE(silence->read({"Lane", "1"}, on), "") << "a bad argument is refused";
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "No Response not set" : "conforming");
        m_Bench.make(BenchBuilder().host().device(0, 1), faulty ? "router.sideband.no_response_not_set" : nullptr);
        const auto act = [&](std::int64_t argument) {
            LinkActionCall call{silence, {argument}, "Link SidebandSilent", 1};
            m_Bench.fabric().scheduleLinkActions(1, kSidebandDevice1, {TimedLinkAction{m_Bench.clock().now(), call}});
        };
        act(1);
        const struct {
            const char* name;
            Target target;
            bool marked; // No Response set by the faulty router too
        } unanswered[] = {{"partner", Target::LinkPartner, false}, {"index 0", Target::Retimer, true}};
        for (const auto& c : unanswered) {
            SCOPED_TRACE(c.name);
            SidebandRequest request;
            request.reg = SB_PRODUCT_ID;
            request.target = c.target;
            const SidebandResult result = Access(kHost, 1, request);
            ASSERT_TRUE(result.completed) << "Pending clears whoever answers";
            EXPECT_EQ(result.noResponse(), !faulty || c.marked);
            EXPECT_EQ(result.length(), 0u);
        }
        act(0);
        EXPECT_EQ(Read(kHost, 1, SB_PRODUCT_ID, Target::LinkPartner), model::kDeviceRouterProductId);
    }
}

//   [Host] 1 --re-timer 1-- 1 [Device 1]: the device writes the host port's Metadata and Data, the host the
//   re-timer's Metadata, then the host resets its port
TEST_F(SidebandTest, WrittenRegistersResetWhenTheLinkGoesDownUnlessTheyAreKept)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "registers kept" : "conforming");
        RouterSpec device;
        device.version = 2;
        m_Bench.make(BenchBuilder().host().device(0, 1, device, Retimers(1)),
                     kept ? "router.sideband.registers_kept" : nullptr);
        ASSERT_EQ(Write(kSidebandDevice1, 1, SB_METADATA, 0x11FFFFFF, Target::LinkPartner).length(), 4u);
        ASSERT_EQ(Write(kSidebandDevice1, 1, SB_DATA, 0x12345678, Target::LinkPartner).length(), 4u);
        ASSERT_EQ(Write(kHost, 1, SB_METADATA, 0x13FFFFFF, Target::Retimer, 1).length(), 4u);
        // A Downstream Port Reset: the link goes down and trains again, nothing loses power.
        constexpr std::uint16_t kPortControl = model::kUsb4PortCapability + PORT_CS_19;
        const std::uint32_t control = m_Bench.control().readDword(kHost, Space::Adapter, 1, kPortControl).value();
        m_Bench.control().writeDword(kHost, Space::Adapter, 1, kPortControl, control | PORT_CS_19_DPR);
        m_Bench.clock().advance(10ms);
        m_Bench.control().writeDword(kHost, Space::Adapter, 1, kPortControl, control & ~PORT_CS_19_DPR);
        m_Bench.clock().advance(1s);
        const std::uint32_t left = kept ? 0x11FFFFFF : 0;
        EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::Router), left);
        EXPECT_EQ(Read(kHost, 1, SB_DATA, Target::Router), kept ? 0x12345678u : 0u);
        EXPECT_EQ(Read(kHost, 1, SB_VENDOR_ID, Target::Router), model::kVendorId) << "read-only stays";
        EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::Retimer, 1), 0u) << "the link's re-timer starts again with it";
    }
}

struct LrdTuningCase {
    const char* name;
    unsigned version;
    const char* fault;
    bool taken;
    bool answered;
    // What TD 4.005's script finds: a write of the partner's register after the partner's own write.
    const char* found;
};

//   [Host] 1 -> [Device 1] of the version in the table: the host writes the device's LRD Tuning
TEST_F(SidebandTest, AVersion2PortAnswersAnLrdTuningWriteByWritingItsPartners)
{
    constexpr std::uint32_t kTuning = 0xFFFFFFFF;
    const LrdTuningCase cases[] = {
        {"version 2", 2, nullptr, true, true, "1"},
        {"version 2, not answered", 2, "router.sideband.lrd_tuning_not_answered", true, false, "0"},
        {"version 2, written ahead of the write it answers", 2, "router.sideband.lrd_tuning_ahead", true, true, "0"},
        {"version 1: no such register", 1, nullptr, false, false, "0"},
    };
    for (const LrdTuningCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().version(c.version).device(0, 1).version(c.version), c.fault);
        const std::uint64_t from = m_Bench.bench().events().mark();
        const SidebandResult written = Write(kHost, 1, SB_LRD_TUNING, kTuning, Target::Retimer, 0);
        ASSERT_TRUE(written.completed);
        EXPECT_EQ(written.resultCode(), !c.taken);
        EXPECT_EQ(Read(kHost, 1, SB_LRD_TUNING, Target::Router), c.answered ? kTuning : 0u);
        unsigned fromDevice = 0;
        for (const BenchEvent& event : m_Bench.bench().events().events(from)) {
            const std::optional<SidebandRecord> record = SidebandRecordOf(event);
            fromDevice += record && record->kind == SidebandRecord::Kind::Request && record->reg == SB_LRD_TUNING &&
                                  record->target == static_cast<std::uint8_t>(Target::LinkPartner)
                              ? 1
                              : 0;
        }
        EXPECT_EQ(fromDevice, c.answered ? 1u : 0u) << "the answering write is on the wire";
        const TraceContent trace{InTimeOrder(m_Bench.bench().events().events(from))};
        const ScriptVerdict phases = ModelledScript::Find("TD.4.005.vse")->judge(trace, {{"LINK_GEN", "2"}}).value();
        EXPECT_EQ(phases.variables.at("foundLRDTuning"), c.found);
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(SidebandTest, TheGen4TxFfeReadsZerosAndTakesNoWritesAndTheVendorIdFollowsTheRouter)
{
    for (const bool mismatch : {false, true}) {
        SCOPED_TRACE(mismatch ? "vendor ID mismatch" : "conforming");
        m_Bench.make(BenchBuilder().host().device(0, 1), mismatch ? "router.sideband.vendor_id_mismatch" : nullptr);
        EXPECT_EQ(Read(kHost, 1, SB_GEN4_TXFFE, Target::LinkPartner), 0u);
        EXPECT_TRUE(Write(kHost, 1, SB_GEN4_TXFFE, 1, Target::LinkPartner).resultCode());
        EXPECT_EQ(Read(kHost, 1, SB_VENDOR_ID, Target::LinkPartner) != model::kVendorId, mismatch);
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(SidebandTest, AnUnpluggedPartnerDoesNotAnswer)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    m_Bench.fabric().unplug(kSidebandDevice1);
    EXPECT_EQ(Read(kHost, 1, SB_PRODUCT_ID, Target::LinkPartner), kNotAnswered);
    m_Bench.fabric().plug(kSidebandDevice1);
    EXPECT_EQ(Read(kHost, 1, SB_PRODUCT_ID, Target::LinkPartner), model::kDeviceRouterProductId)
        << "the sideband answers before the link reaches CL0";
}

//   [Host] 1 -> [Device 1] of the version in the table
TEST_F(SidebandTest, Version2RoutersSendPopCmpltForThePortWhenATransactionEnds)
{
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        m_Bench.make(BenchBuilder().host().device(0, 1).version(version));
        m_Bench.control().enumerate(kSidebandDevice1);
        SidebandRequest request;
        request.target = Target::Retimer;
        request.retimerIndex = 4;
        const std::uint32_t start = Make(PORT_CS_1_LENGTH_MASK, 4) |
                                    Make(PORT_CS_1_TARGET_MASK, static_cast<std::uint32_t>(Target::Retimer)) |
                                    Make(PORT_CS_1_RETIMER_INDEX_MASK, 4) | PORT_CS_1_PND;
        m_Bench.control().writeDword(kSidebandDevice1, Space::Adapter, 1, kMailbox, start);
        EXPECT_TRUE(m_Bench.notifications(EventCode::POP_CMPLT).empty()) << "not before the transaction ends";
        m_Bench.clock().advance(model::kSidebandResponseTimeout);
        (void)Mailbox(kSidebandDevice1, 1);
        const std::vector<Answer> done = m_Bench.notifications(EventCode::POP_CMPLT);
        ASSERT_EQ(done.size(), version == 2 ? 1u : 0u);
        if (!done.empty()) {
            EXPECT_EQ(done[0].route, kSidebandDevice1);
            EXPECT_EQ(done[0].notification.eventInfo, 1) << "the port's adapter";
        }
    }
}

//   [Device 1, under test by default] its own mailbox
TEST_F(SidebandTest, ThePopCmpltFaultSilencesOnlyTheRouterUnderTestsPortOperations)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "POP_CMPLT missing" : "conforming");
        m_Bench.make(BenchBuilder().host().device(0, 1).version(2),
                     faulty ? "router.port_operation.pop_cmplt_missing" : nullptr);
        m_Bench.control().enumerate(kSidebandDevice1);
        EXPECT_EQ(PortOperation(kSidebandDevice1, 1, Target::Router, 0, PORT_OP_READ_LANE_MARGINING_CAP),
                  PORT_OP_SUCCESS);
        m_Bench.clock().advance(1s);
        (void)Mailbox(kSidebandDevice1, 1);
        // The Metadata write, the Opcode write (the port operation) and the Opcode read.
        EXPECT_EQ(m_Bench.notifications(EventCode::POP_CMPLT).size(), faulty ? 2u : 3u);
    }
}

struct InvalidIndexCase {
    const char* name;
    const char* fault;
    bool answered;
    bool landed;
};

//   [Host] 1 -> [Device 1]: the invalid-index test's accesses from the host's port
TEST_F(SidebandTest, AnIndexNoRetimerHoldsIsAnsweredOnlyUnderItsFault)
{
    const InvalidIndexCase cases[] = {
        {"conforming", nullptr, false, false},
        {"index 7 answered", "router.sideband.index7_answered", true, true},
    };
    for (const InvalidIndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().device(0, 1), c.fault);
        const std::uint32_t reference = Read(kHost, 1, SB_METADATA, Target::Retimer, 0);
        ASSERT_NE(reference, kNotAnswered);
        SidebandRequest read;
        read.reg = SB_METADATA;
        read.target = Target::Retimer;
        read.retimerIndex = 7;
        const SidebandResult answer = Access(kHost, 1, read);
        ASSERT_TRUE(answer.completed);
        EXPECT_EQ(!answer.noResponse(), c.answered);
        const SidebandResult written = Write(kHost, 1, SB_METADATA, 0xFFFFFFFF, Target::Retimer, 7);
        ASSERT_TRUE(written.completed);
        EXPECT_EQ(!written.noResponse(), c.answered);
        const std::uint32_t after = Read(kHost, 1, SB_METADATA, Target::Retimer, 0);
        EXPECT_EQ(after != reference, c.landed) << std::hex << after;
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(SidebandTest, PendingNeverClearsAtIndex7OnlyUnderItsFault)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "pending stuck" : "conforming");
        m_Bench.make(BenchBuilder().host().device(0, 1), faulty ? "router.sideband.pending_stuck" : nullptr);
        SidebandRequest read;
        read.reg = SB_METADATA;
        read.target = Target::Retimer;
        read.retimerIndex = 7;
        const SidebandResult answer = Access(kHost, 1, read);
        EXPECT_EQ(answer.completed, !faulty);
        m_Bench.clock().advance(1s);
        EXPECT_EQ((Mailbox(kHost, 1) & PORT_CS_1_PND) != 0, faulty);
        // The next access rewrites the mailbox over the stuck one and completes.
        EXPECT_EQ(Read(kHost, 1, SB_PRODUCT_ID, Target::Retimer, 0), model::kDeviceRouterProductId);
        EXPECT_EQ(Mailbox(kHost, 1) & PORT_CS_1_PND, 0u);
    }
}

struct PortOperationCase {
    const char* name;
    Route from;
    Target target;
    std::uint8_t index;
    std::uint32_t opcode;
    std::uint32_t metadata;
    std::uint32_t result;
};

//   [Host] 1 --re-timer 1-- 1 [Device 1]
TEST_F(SidebandTest, PortOperationsLeaveTheirResultInTheOpcodeRegister)
{
    m_Bench.make(BenchBuilder().host().device(0, 1, RouterSpec{}, Retimers(1)));
    const PortOperationCase cases[] = {
        {"offline mode on the host's port", kHost, Target::Router, 0, PORT_OP_ROUTER_OFFLINE, 0, PORT_OP_SUCCESS},
        {"back online", kHost, Target::Router, 0, PORT_OP_ROUTER_OFFLINE, 1, PORT_OP_SUCCESS},
        {"offline mode with a bad metadata", kHost, Target::Router, 0, PORT_OP_ROUTER_OFFLINE, 2,
         PORT_OP_NOT_COMPLETED},
        {"offline mode on the partner", kHost, Target::LinkPartner, 0, PORT_OP_ROUTER_OFFLINE, 0, PORT_OP_SUCCESS},
        {"offline mode on a re-timer", kHost, Target::Retimer, 1, PORT_OP_ROUTER_OFFLINE, 0, PORT_OP_NOT_SUPPORTED},
        {"margining capabilities of the port", kHost, Target::Router, 0, PORT_OP_READ_LANE_MARGINING_CAP, 0,
         PORT_OP_SUCCESS},
        {"margining capabilities of a re-timer", kSidebandDevice1, Target::Retimer, 1, PORT_OP_READ_LANE_MARGINING_CAP, 0,
         PORT_OP_SUCCESS},
        {"enumerate re-timers", kHost, Target::Router, 0, PORT_OP_ENUMERATE_RETIMERS, 0, PORT_OP_SUCCESS},
        {"a re-timer enumerates nothing", kHost, Target::Retimer, 1, PORT_OP_ENUMERATE_RETIMERS, 0,
         PORT_OP_NOT_SUPPORTED},
        {"an operation nobody knows", kHost, Target::Router, 0, PortOpcode("XXXX"), 0, PORT_OP_NOT_SUPPORTED},
    };
    for (const PortOperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortOperation(c.from, 1, c.target, c.index, c.opcode, c.metadata), c.result);
    }
    EXPECT_EQ(Read(kHost, 1, SB_DATA, Target::Router), model::kLaneMarginingCapabilities[0]);
}

// The host router marked as the router under test, a device on its port 1.
BenchBuilder HostUnderTest()
{
    RouterSpec host;
    host.underTest = true;
    BenchBuilder builder;
    builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1);
    return builder;
}

struct BlockCase {
    const char* name;
    const char* fault;
    bool blockedAfterBlock;   // writes from the link refused while blocked
    bool blockedAfterUnblock; // and still after the unblock
};

//   [Host] 1 -> [Device 1], the device blocking
TEST_F(SidebandTest, ARouterThatBlocksSidebandPortOperationsRefusesWritesFromTheLinkToOpcodeMetadataAndData)
{
    const BlockCase cases[] = {
        {"conforming", nullptr, true, false},
        {"block ignored", "router.sideband.block_ignored", false, false},
        {"unblock ignored", "router.sideband.unblock_ignored", true, true},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().device(0, 1), c.fault);
        ASSERT_EQ(Write(kHost, 1, SB_METADATA, 0x1234, Target::LinkPartner).resultCode(), false);
        ASSERT_EQ(m_Bench.client().operation(kSidebandDevice1, RouterOpcode::BlockSidebandPortOperations, 0).status(),
                  0u);
        for (const std::uint8_t reg : {SB_OPCODE, SB_METADATA, SB_DATA}) {
            SCOPED_TRACE(int(reg));
            const SidebandResult written = Write(kHost, 1, reg, 0xFFFFFFFF, Target::LinkPartner);
            ASSERT_TRUE(written.completed);
            EXPECT_FALSE(written.noResponse()) << "the port answers";
            EXPECT_EQ(written.resultCode(), c.blockedAfterBlock);
        }
        EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::LinkPartner) == 0x1234, c.blockedAfterBlock)
            << "reads answer; a refused write changed nothing";
        EXPECT_FALSE(Write(kSidebandDevice1, 1, SB_METADATA, 0x5678, Target::Router).resultCode())
            << "its own mailbox still writes";
        ASSERT_EQ(m_Bench.client().operation(kSidebandDevice1, RouterOpcode::UnblockSidebandPortOperations, 0).status(),
                  0u);
        EXPECT_EQ(Write(kHost, 1, SB_METADATA, 0, Target::LinkPartner).resultCode(), c.blockedAfterUnblock);
        EXPECT_EQ(Write(kHost, 1, SB_OPCODE, PORT_OP_READ_LANE_MARGINING_CAP, Target::LinkPartner).resultCode(),
                  c.blockedAfterUnblock);
        if (!c.blockedAfterUnblock) {
            EXPECT_EQ(Read(kHost, 1, SB_OPCODE, Target::LinkPartner), PORT_OP_SUCCESS) << "the port operation ran";
        }
    }
}

struct UnderTestCase {
    const char* fault;
    bool hostUnderTest;
    bool lengthWrong;      // on the host's port
    bool writeLost;        // the host's own Metadata keeps its value
    bool partnerWriteLost; // the device's, written over the link
};

//   [Host] 1 -> [Device 1]
TEST_F(SidebandTest, TheUnderTestFaultsActOnTheRouterTheBenchMarks)
{
    const UnderTestCase cases[] = {
        {nullptr, true, false, false, false},
        {"router.sideband.length_wrong", true, true, false, false},
        {"router.sideband.length_wrong", false, false, false, false},
        {"router.sideband.write_lost", true, false, true, false},
        {"router.sideband.write_lost", false, false, false, true},
    };
    for (const UnderTestCase& c : cases) {
        SCOPED_TRACE(std::string(c.fault ? c.fault : "conforming") + (c.hostUnderTest ? " on the host" : " on the device"));
        BenchBuilder builder = c.hostUnderTest ? HostUnderTest() : std::move(BenchBuilder().host().device(0, 1));
        m_Bench.make(builder, c.fault);
        const SidebandResult written = Write(kHost, 1, SB_METADATA, 0xFFFF, Target::Router);
        ASSERT_TRUE(written.completed);
        EXPECT_EQ(written.length(), c.lengthWrong ? 0x84u : 4u);
        EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::Router) == 0xFFFF, !c.writeLost);
        EXPECT_EQ(Write(kHost, 1, SB_METADATA, 0xABCD, Target::LinkPartner).length(), c.lengthWrong ? 0x84u : 4u);
        EXPECT_EQ(Read(kHost, 1, SB_METADATA, Target::LinkPartner) == 0xABCD, !c.partnerWriteLost);
    }
}

struct BroadcastCase {
    const char* fault;
    std::size_t local;  // broadcasts when the host's own mailbox asks
    std::size_t remote; // when the device asks the host's port over the link
};

//   [Host] 1 -> [Device 1], the host under test
TEST_F(SidebandTest, EnumerateRetimersBroadcastsOnlyWhenItsOwnRouterDeliversIt)
{
    const BroadcastCase cases[] = {
        {nullptr, 1, 0},
        {"router.retimers.no_broadcast", 0, 0},
        {"router.retimers.remote_broadcast", 1, 1},
    };
    const auto broadcasts = [&](std::uint64_t from) {
        std::size_t count = 0;
        for (const BenchEvent& event : m_Bench.bench().events().events(from))
            count += event.kind == BenchEventKind::Packet && event.text.starts_with(kBroadcastRtEventPrefix);
        return count;
    };
    for (const BroadcastCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        BenchBuilder builder = HostUnderTest();
        m_Bench.make(builder, c.fault);
        std::uint64_t from = m_Bench.bench().events().mark();
        EXPECT_EQ(PortOperation(kHost, 1, Target::Router, 0, PORT_OP_ENUMERATE_RETIMERS), PORT_OP_SUCCESS);
        EXPECT_EQ(broadcasts(from), c.local);
        from = m_Bench.bench().events().mark();
        EXPECT_EQ(PortOperation(kSidebandDevice1, 1, Target::LinkPartner, 0, PORT_OP_ENUMERATE_RETIMERS),
                  PORT_OP_SUCCESS);
        EXPECT_EQ(broadcasts(from), c.remote);
    }
}

//   [Host] 1 --re-timer 1-- 1 [Device 1]
TEST_F(SidebandTest, TransactionsOnTheLinkAreInTheTraceWithWhoAnswered)
{
    m_Bench.make(BenchBuilder().host().device(0, 1, RouterSpec{}, Retimers(1)));
    const std::uint64_t from = m_Bench.bench().events().mark();
    Read(kHost, 1, SB_METADATA, Target::Retimer, 1);
    Read(kHost, 1, SB_METADATA, Target::Retimer, 6);
    Read(kHost, 1, SB_METADATA, Target::Router);
    std::vector<SidebandRecord> records;
    for (const BenchEvent& event : m_Bench.bench().events().events(from))
        if (const std::optional<SidebandRecord> record = SidebandRecordOf(event))
            records.push_back(*record);
    ASSERT_EQ(records.size(), 3u) << "request and response, a request nobody answered; the port's own not on the link";
    EXPECT_EQ(records[0].kind, SidebandRecord::Kind::Request);
    EXPECT_EQ(records[1].kind, SidebandRecord::Kind::Response);
    EXPECT_EQ(records[1].responder, SidebandRecord::Responder::Retimer);
    EXPECT_EQ(records[1].retimerIndex, 1);
    EXPECT_EQ(records[1].data.size(), 4u);
    EXPECT_EQ(records[2].kind, SidebandRecord::Kind::Request);
    EXPECT_EQ(records[2].retimerIndex, 6);
}

TEST(SidebandRecordTest, RecordsReadBackAndOtherBytesAreNone)
{
    SidebandRecord record;
    record.kind = SidebandRecord::Kind::Response;
    record.target = 2;
    record.retimerIndex = 7;
    record.reg = 9;
    record.length = 4;
    record.write = true;
    record.responder = SidebandRecord::Responder::RouterPort;
    record.defect = SidebandRecord::Defect::ReservedValue;
    const std::optional<SidebandRecord> back = SidebandRecord::From(record.bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes(), record.bytes());
    EXPECT_EQ(back->defect, SidebandRecord::Defect::ReservedValue);
    // A defect the record does not know (flags 0x30) is no record either.
    const std::uint8_t notARecord[][7] = {{0, 2, 7, 9, 4, 1, 1}, {2, 2, 7, 9, 4, 1, 3}, {2, 2, 7, 9, 4, 0x31, 1}};
    for (const auto& bytes : notARecord)
        EXPECT_FALSE(SidebandRecord::From(bytes));
    EXPECT_FALSE(SidebandRecord::From(std::vector<std::uint8_t>(7 + 65, 1)));
}

} // namespace

namespace {

RouterSpec Version2()
{
    RouterSpec spec;
    spec.version = 2;
    return spec;
}

RouterSpec WithSideband(SidebandChannel channel)
{
    RouterSpec spec;
    spec.sideband = channel;
    return spec;
}

RouterSpec WithoutTbt3Speeds()
{
    RouterSpec spec;
    spec.tbt3NotSupported = true;
    return spec;
}

LinkSpec Gen4OneLane()
{
    LinkSpec link;
    link.generation = 4;
    link.width = 1;
    return link;
}

struct LinkConfigurationCase {
    const char* name;
    RouterSpec device;
    LinkSpec link;
    std::uint32_t expected; // the device's port, read by its partner
};

} // namespace

// Link Configuration as each end's registers and the link's last training
// give it, read by the host's port as the partner's register:
//   [Host] 1 == 1 [Device 1]
TEST_F(SidebandTest, LinkConfigurationFollowsThePortAndItsLink)
{
    constexpr std::uint32_t kTrainedX1Pair = LINK_CONF_ENABLING_DECISION_LANE0 | LINK_CONF_ENABLING_DECISION_LANE1 |
                                             LINK_CONF_ENABLING_REQUEST_LANE0 | LINK_CONF_ENABLING_REQUEST_LANE1;
    // PORT_CS_19 asks for RS-FEC at both speeds after power-on.
    constexpr std::uint32_t kRsFec = LINK_CONF_RS_FEC_REQUEST_GEN2 | LINK_CONF_RS_FEC_REQUEST_GEN3;
    constexpr std::uint32_t kSupport =
        LINK_CONF_GEN3_SUPPORT | LINK_CONF_USB4_SIDEBAND_CHANNEL | LINK_CONF_TBT3_SPEEDS | kRsFec;
    const LinkConfigurationCase cases[] = {
        {"a version 1 router's Gen 3 link", RouterSpec{}, LinkSpec{}, kTrainedX1Pair | kSupport},
        {"no USB4 sideband channel", WithSideband(SidebandChannel::Tbt3), LinkSpec{},
         kTrainedX1Pair | LINK_CONF_GEN3_SUPPORT | LINK_CONF_TBT3_SPEEDS | kRsFec},
        {"no TBT3-compatible speeds", WithoutTbt3Speeds(), LinkSpec{},
         kTrainedX1Pair | LINK_CONF_GEN3_SUPPORT | LINK_CONF_USB4_SIDEBAND_CHANNEL | kRsFec},
        {"a version 2 router on a one-lane Gen 4 cable", Version2(), Gen4OneLane(),
         LINK_CONF_ENABLING_DECISION_LANE0 | LINK_CONF_ENABLING_REQUEST_LANE0 | LINK_CONF_ENABLING_REQUEST_LANE1 |
             kSupport | LINK_CONF_GEN4_SUPPORT | LINK_CONF_ASYMMETRIC_SUPPORT_3TX | LINK_CONF_ASYMMETRIC_SUPPORT_3RX},
    };
    for (const LinkConfigurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().device(0, 1, c.device, c.link));
        EXPECT_EQ(Read(kHost, 1, SB_LINK_CONFIGURATION, Target::LinkPartner), c.expected);
        EXPECT_EQ(Read(kSidebandDevice1, 1, SB_LINK_CONFIGURATION, Target::Router), c.expected) << "the port's own view";
    }
}

namespace {

struct AsymmetricDecisionCase {
    const char* name;
    const char* fault;
    std::uint32_t host;   // its asymmetric decision and request bits
    std::uint32_t device;
};

} // namespace

// A dock's port asks for three lanes towards it at each lane initialisation; the
// Link Configuration of each end shows the decision from its own view, and the
// device's request (the router under test's, under the fault, in the other bit):
//   [Host] version 2 ==Gen 4== [Device 1] version 2, asking for 3 Rx
TEST_F(SidebandTest, LinkConfigurationShowsTheAsymmetricDecisionFromEachEndsView)
{
    constexpr std::uint32_t kBits = LINK_CONF_ASYMMETRIC_DECISION_TX | LINK_CONF_ASYMMETRIC_DECISION_RX |
                                    LINK_CONF_REQUEST_ASYMMETRIC_TX | LINK_CONF_REQUEST_ASYMMETRIC_RX;
    const AsymmetricDecisionCase cases[] = {
        {"conforming", nullptr, LINK_CONF_ASYMMETRIC_DECISION_TX,
         LINK_CONF_ASYMMETRIC_DECISION_RX | LINK_CONF_REQUEST_ASYMMETRIC_RX},
        {"decisions swapped on the device", "router.asymmetric.decisions_swapped", LINK_CONF_ASYMMETRIC_DECISION_TX,
         LINK_CONF_ASYMMETRIC_DECISION_TX | LINK_CONF_REQUEST_ASYMMETRIC_RX},
    };
    LinkSpec dock;
    dock.generation = 4;
    dock.deviceAsymmetricRequest = TARGET_ASYM_RX;
    for (const AsymmetricDecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().version(2).device(0, 1, Version2(), dock), c.fault);
        EXPECT_EQ(Read(kHost, 1, SB_LINK_CONFIGURATION, Target::Router) & kBits, c.host);
        EXPECT_EQ(Read(kSidebandDevice1, 1, SB_LINK_CONFIGURATION, Target::Router) & kBits, c.device);
    }
}

namespace {

struct FilledBitsCase {
    const char* name;
    const char* fault;
    RouterSpec device;
    std::uint32_t bits; // what the fault fills in the device's Link Configuration
};

RouterSpec WithoutTbt3()
{
    RouterSpec spec = WithoutTbt3Speeds();
    spec.version = 2;
    return spec;
}

} // namespace

// The router under test's Link Configuration shows bits the router does not have, beside the
// same bench without the fault:
//   [Host] 1 == 1 [Device 1, under test]
TEST_F(SidebandTest, LinkConfigurationFaultsFillBitsTheRouterDoesNotHave)
{
    const FilledBitsCase cases[] = {
        {"TBT3-compatible speeds without TBT3", "router.sideband.tbt3_speeds_claimed", WithoutTbt3(),
         LINK_CONF_TBT3_SPEEDS},
        {"version 2 fields on a version 1 router", "router.sideband.v1_version2_fields", RouterSpec{},
         LINK_CONF_GEN4_SUPPORT | LINK_CONF_ASYMMETRIC_SUPPORT_3TX | LINK_CONF_ASYMMETRIC_SUPPORT_3RX},
    };
    for (const FilledBitsCase& c : cases)
        for (const char* fault : {static_cast<const char*>(nullptr), c.fault}) {
            SCOPED_TRACE(std::string(c.name) + (fault ? ", faulty" : ", conforming"));
            m_Bench.make(BenchBuilder().host().device(0, 1, c.device), fault);
            EXPECT_EQ(Read(kHost, 1, SB_LINK_CONFIGURATION, Target::LinkPartner) & c.bits, fault ? c.bits : 0u);
        }
}

// A re-timer takes part in each lane's initialisation: its Gen 2/3 TxFFE shows the trained lanes as
// the ports' do, and nothing at Gen 4 or once the link is down:
//   [Host] 1 --re-timer 1-- 1 [Device 1]
TEST_F(SidebandTest, ARetimersTxFfeShowsTheLanesTheLinkTrainedAtGen2Or3)
{
    constexpr std::uint32_t kBothLanes = TXFFE_RX_LOCKED_LANE0 | TXFFE_CLOCK_SWITCH_DONE_LANE0 |
                                         TXFFE_RX_LOCKED_LANE1 | TXFFE_CLOCK_SWITCH_DONE_LANE1;
    LinkSpec gen4 = Retimers(1);
    gen4.generation = 4;
    const std::pair<LinkSpec, std::uint32_t> cases[] = {{Retimers(1), kBothLanes}, {gen4, 0u}};
    for (const auto& [link, expected] : cases) {
        SCOPED_TRACE(link.generation);
        m_Bench.make(BenchBuilder().host().version(2).device(0, 1, Version2(), link));
        EXPECT_EQ(Read(kHost, 1, SB_GEN23_TXFFE, Target::Retimer, 1), expected);
        EXPECT_EQ(Read(kHost, 1, SB_GEN23_TXFFE, Target::Router), expected) << "as the port's own";
    }
    m_Bench.fabric().unplug(kSidebandDevice1);
    EXPECT_EQ(Read(kHost, 1, SB_GEN23_TXFFE, Target::Retimer, 1), kNotAnswered) << "no link, no re-timer";

    RouterSpec host;
    host.underTest = true;
    m_Bench.make(BenchBuilder().hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1, RouterSpec{},
                                                                                             Retimers(1)),
                 "router.retimers.clock_switch_not_done");
    EXPECT_EQ(Read(kHost, 1, SB_GEN23_TXFFE, Target::Retimer, 1), TXFFE_RX_LOCKED_LANE0 | TXFFE_RX_LOCKED_LANE1)
        << "the faulty re-timer";
    EXPECT_EQ(Read(kHost, 1, SB_GEN23_TXFFE, Target::Router), kBothLanes) << "the port itself";
}

//   [Host, under test] 1 --re-timer 1-- 1 [Device 1]
TEST_F(SidebandTest, AnOnBoardRetimersIdentityKeepsItsReservedBytesZeroUnlessFaulty)
{
    RouterSpec host;
    host.underTest = true;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.retimers.id_reserved_bytes"}) {
        SCOPED_TRACE(fault ? "faulty" : "conforming");
        m_Bench.make(BenchBuilder().hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1, RouterSpec{},
                                                                                                 Retimers(1)),
                     fault);
        for (const std::uint8_t reg : {SB_VENDOR_ID, SB_PRODUCT_ID}) {
            const std::uint32_t value = Read(kHost, 1, reg, Target::Retimer, 1);
            EXPECT_EQ(value & 0xFFFF0000u, fault ? 0xA5A50000u : 0u) << "register " << int(reg);
        }
        EXPECT_EQ(Read(kHost, 1, SB_PRODUCT_ID, Target::Retimer, 1) & 0xFFFF, model::kRetimerProductId + 1);
    }
}

//   [Host] 1 == 1 [Device 1], then unplugged
TEST_F(SidebandTest, LinkConfigurationDecisionsClearWhenTheLinkIsLost)
{
    constexpr std::uint32_t kDecisions = 0x0000000F;
    m_Bench.make(BenchBuilder().host().device(0, 1));
    const std::uint32_t trained = Read(kHost, 1, SB_LINK_CONFIGURATION, Target::Router);
    EXPECT_EQ(trained & kDecisions, LINK_CONF_ENABLING_DECISION_LANE0 | LINK_CONF_ENABLING_DECISION_LANE1);
    m_Bench.fabric().unplug(kSidebandDevice1);
    EXPECT_EQ(Read(kHost, 1, SB_LINK_CONFIGURATION, Target::Router), trained & ~kDecisions);
}

//   [Host] 1 == 1 [Device 1]
TEST_F(SidebandTest, LinkConfigurationIsThreeReadOnlyBytes)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    const std::uint32_t before = Read(kHost, 1, SB_LINK_CONFIGURATION, Target::Router);
    Write(kHost, 1, SB_LINK_CONFIGURATION, 0x00FFFFFF, Target::Router);
    EXPECT_EQ(Read(kHost, 1, SB_LINK_CONFIGURATION, Target::Router), before);
    SidebandRequest request;
    request.reg = SB_LINK_CONFIGURATION;
    request.length = 4;
    EXPECT_EQ(Access(kHost, 1, request).length(), 3u);
}

namespace {

struct OfflineCase {
    const char* name;
    const char* fault;
    bool reportedWhileOffline; // a plug while offline raises its event and sets Plugged
    bool reportedOnLeaving;    // leaving offline mode trains the plugged link and reports it
    bool upAfterLeaving;
};

} // namespace

//   [Host, under test] 1 -> [Device 1], the device unplugged, the host's port offline, the device plugged
TEST_F(SidebandTest, APortInOfflineModeNeitherTrainsNorReportsAPlugUntilItLeavesIt)
{
    const OfflineCase cases[] = {
        {"conforming", nullptr, false, true, true},
        {"plug event sent", "router.offline.plug_event_sent", true, false, true},
        {"exit unreported", "router.offline.exit_unreported", false, false, true},
    };
    // Every event acknowledged, as a connection manager does, until none is left: true when one was a plug.
    const auto plugReported = [this] {
        bool plug = false;
        for (bool more = true; more;) {
            m_Bench.clock().advance(100ms);
            more = false;
            for (const Answer& event : m_Bench.control().take()) {
                if (event.kind != Answer::Kind::HotPlugEvent)
                    continue;
                more = true;
                plug = plug || !event.unplug;
                m_Bench.control().acknowledgeHotPlug(event.route, event.hotPlugAdapter, event.unplug);
            }
        }
        return plug;
    };
    const auto plugged = [this] {
        return (m_Bench.control().readDword(kHost, Space::Adapter, 1, ADP_CS_4).value() & ADP_CS_4_PLUGGED) != 0;
    };
    // The host's lane adapter 1 in CL0.
    const auto trained = [this] {
        const std::uint32_t cs1 = m_Bench.control().readDword(kHost, Space::Adapter, 1, kLaneControlDword).value();
        return fields::Get(cs1, LANE_ADP_CS_1_ADAPTER_STATE_MASK) == static_cast<std::uint32_t>(AdapterState::CL0);
    };
    for (const OfflineCase& c : cases) {
        SCOPED_TRACE(c.name);
        BenchBuilder builder = HostUnderTest();
        m_Bench.make(builder, c.fault);
        m_Bench.fabric().unplug(kSidebandDevice1);
        m_Bench.clock().advance(1s);
        plugReported();
        ASSERT_EQ(PortOperation(kHost, 1, Target::Router, 0, PORT_OP_ROUTER_OFFLINE, 0), PORT_OP_SUCCESS);
        m_Bench.fabric().plug(kSidebandDevice1);
        m_Bench.clock().advance(1s);
        EXPECT_EQ(plugReported(), c.reportedWhileOffline);
        EXPECT_EQ(plugged(), c.reportedWhileOffline);
        EXPECT_EQ(trained(), c.reportedWhileOffline);

        ASSERT_EQ(PortOperation(kHost, 1, Target::Router, 0, PORT_OP_ROUTER_OFFLINE, ROUTER_OFFLINE_LEAVE),
                  PORT_OP_SUCCESS);
        m_Bench.clock().advance(1s);
        EXPECT_EQ(plugReported(), c.reportedOnLeaving);
        EXPECT_EQ(plugged(), c.reportedWhileOffline || c.reportedOnLeaving);
        EXPECT_EQ(trained(), c.upAfterLeaving);
    }
}
