// The DP adapters and the tunnel between them, driven as a connection manager
// drives them: their power-on image, CMHS, the DPRX read and the link training
// once both paths are up, the DPTX's bandwidth requests, plug events by sink
// count, and the operator's hands on the DP equipment; each fault beside a
// conforming bench.
//
//   [Host] v1   DP IN 6 (a DP source behind it)
//     1 |
//   [Device 1] v2   DP OUT 5 (a DP reference sink), DP OUT 7
#include <gtest/gtest.h>

#include "ControlClient.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/DpTraceRecords.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/operator/OperatorActions.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using fields::Get;

const Route kTunnelHost{};
const Route kTunnelDevice{1};
constexpr std::uint8_t kDpIn = 6;
constexpr std::uint8_t kDpOut = 5;
constexpr std::uint8_t kSecondDpOut = 7;
constexpr std::uint8_t kTunnelLane = 1;
constexpr std::uint32_t kVideoHop = 9;
constexpr std::uint32_t kAuxHop = 8;

constexpr std::uint16_t Dp(std::uint16_t index) { return static_cast<std::uint16_t>(model::kProtocolCapability + index); }

class DpTunnelModel : public ::testing::Test
{
protected:
    void Make(std::initializer_list<const char*> faults = {},
              const std::function<void(ProtocolAdapterSpec&)>& refine = {})
    {
        BenchBuilder builder;
        builder.host().withDpIn(kDpIn).device(0, 1).version(2).withDpSink(kDpOut).withDpOut(kSecondDpOut);
        if (refine)
            builder.adapterSpec(refine);
        for (const char* fault : faults)
            builder.fault(fault);
        m_Bench = builder.buildUnique();
        m_Fabric = m_Bench->find<Fabric>();
        m_Client = std::make_unique<ControlClient>(m_Fabric->hostInterface());
        m_Clock.advance(1s); // the link trains
        m_Client->enumerate(kTunnelHost);
        m_Client->enumerate(kTunnelDevice);
        AcknowledgeHotPlugs();
    }
    std::uint32_t Read(const Route& route, std::uint8_t adapter, std::uint16_t address)
    {
        const std::optional<std::uint32_t> value = m_Client->readDword(route, Space::Adapter, adapter, address);
        EXPECT_TRUE(value) << route.text() << " adapter " << int(adapter) << " address " << address;
        return value.value_or(0xDEADBEEF);
    }
    void Write(const Route& route, std::uint8_t adapter, std::uint16_t address, std::uint32_t value)
    {
        ASSERT_TRUE(m_Client->writeDword(route, Space::Adapter, adapter, address, value));
    }
    void Set(const Route& route, std::uint8_t adapter, std::uint16_t address, std::uint32_t bits, bool on = true)
    {
        const std::uint32_t value = Read(route, adapter, address);
        Write(route, adapter, address, on ? value | bits : value & ~bits);
    }
    void Hop(const Route& route, std::uint8_t in, std::uint32_t inHop, std::uint8_t out, std::uint32_t outHop)
    {
        const auto entry = static_cast<std::uint16_t>(inHop * kPathEntryDwords);
        ASSERT_TRUE(m_Client->writeDword(route, Space::Path, in, entry + PATH_CS_1, 1));
        ASSERT_TRUE(m_Client->writeDword(
            route, Space::Path, in, entry + PATH_CS_0,
            PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, out) |
                fields::Make(PATH_CS_0_OUTPUT_HOPID_MASK, outHop)));
    }
    // Video and AUX paths between the host's DP IN adapter and the DP OUT adapter, capabilities
    // exchanged (less the bits to leave out of what the DP IN adapter is told, with those to add),
    // then AE and VE on both.
    void BuildTunnel(std::uint8_t dpOut = kDpOut, std::uint32_t leftOut = 0, std::uint32_t added = 0)
    {
        Write(kTunnelHost, kDpIn, Dp(DP_REMOTE_CAP),
              (Read(kTunnelDevice, dpOut, Dp(DP_LOCAL_CAP)) & ~leftOut) | added);
        Write(kTunnelDevice, dpOut, Dp(DP_REMOTE_CAP), Read(kTunnelHost, kDpIn, Dp(DP_LOCAL_CAP)));
        Hop(kTunnelHost, kDpIn, kVideoHop, kTunnelLane, kVideoHop);
        Hop(kTunnelDevice, kTunnelLane, kVideoHop, dpOut, kVideoHop);
        Hop(kTunnelHost, kDpIn, kAuxHop, kTunnelLane, kAuxHop);
        Hop(kTunnelDevice, kTunnelLane, kAuxHop, dpOut, kAuxHop);
        Hop(kTunnelDevice, dpOut, kAuxHop, kTunnelLane, kAuxHop);
        Hop(kTunnelHost, kTunnelLane, kAuxHop, kDpIn, kAuxHop);
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_0), ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE);
        Set(kTunnelDevice, dpOut, Dp(ADP_DP_CS_0), ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE);
    }
    // The tunnel in bandwidth allocation mode (granularity 1 Gbps, 36 Gbps estimated), trained, its
    // source's request made.
    void RequestingTunnel()
    {
        Write(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_CMMS | fields::Make(ADP_DP_CS_2_GR_MASK, 2) |
                                                fields::Make(ADP_DP_CS_2_ESTIMATED_BW_MASK, 36));
        BuildTunnel();
        m_Clock.advance(model::kDprxCapabilitiesReadTime);
        EXPECT_TRUE(ReadDone());
        m_Clock.advance(model::kDptxRequestTime);
        EXPECT_NE(Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8)) & ADP_DP_CS_8_DR, 0u);
    }
    bool ReadDone() { return (Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP)) & DP_COMMON_CAP_READ_DONE) != 0; }
    // The tunnel up, its DPTX done reading the capabilities, on a bench with the fault if one is named.
    void TrainedTunnel(const char* fault = nullptr)
    {
        Make(fault ? std::initializer_list<const char*>{fault} : std::initializer_list<const char*>{});
        BuildTunnel();
        m_Clock.advance(model::kDprxCapabilitiesReadTime);
        EXPECT_TRUE(ReadDone());
    }
    // What a unit in the tunnel's link records from the log place `from` on, as a capture lists it.
    TraceContent TunnelTrace(std::uint64_t from) const { return {InTimeOrder(m_Bench->events().events(from))}; }
    std::vector<DpRecord> Records(DpRecordKind kind) const
    {
        std::vector<DpRecord> found;
        for (const BenchEvent& event : m_Bench->events().events())
            if (const std::optional<DpRecord> record = DecodeDpRecord(event); record && record->kind == kind)
                found.push_back(*record);
        return found;
    }
    // The tunnel's DPCD as the operator's reference source dumps it (a ".hex" file below this process's home).
    std::vector<std::uint8_t> DumpedDpcd()
    {
        const std::filesystem::path folder = benchtest::SandboxHome() / "dp-tunnel-model-dpcd";
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "dump.hex";
        Act("dpcd_dump", {{"file", file.string()}});
        std::ifstream in(file);
        std::string address;
        std::getline(in, address);
        EXPECT_EQ(address, "0x000E0000:");
        std::vector<std::uint8_t> bytes;
        unsigned byte = 0;
        while (in >> std::hex >> byte)
            bytes.push_back(static_cast<std::uint8_t>(byte));
        in.close();
        std::filesystem::remove_all(folder);
        return bytes;
    }
    std::vector<Answer> Notifications(EventCode code)
    {
        std::vector<Answer> found;
        for (Answer& answer : m_Client->take())
            if (answer.is(code))
                found.push_back(std::move(answer));
        return found;
    }
    std::vector<Answer> HotPlugs()
    {
        std::vector<Answer> found;
        for (Answer& answer : m_Client->take())
            if (answer.kind == Answer::Kind::HotPlugEvent)
                found.push_back(std::move(answer));
        return found;
    }
    // As a connection manager does: a router holds its next hot plug event until the last one's HP_ACK.
    std::vector<Answer> AcknowledgeHotPlugs()
    {
        std::vector<Answer> found = HotPlugs();
        for (const Answer& event : found)
            m_Client->acknowledgeHotPlug(event.route, event.hotPlugAdapter, event.unplug);
        return found;
    }
    std::optional<bool> Act(const std::string& action, std::map<std::string, std::string> arguments = {})
    {
        const std::string prompt = "the test's prompt";
        const std::vector<std::string> captures;
        std::optional<bool> verdict;
        const OperatorActionCall call{action, prompt, arguments, captures, &verdict};
        m_Bench->attachment<OperatorActions>().run(call);
        return verdict;
    }

    // What an action marks on a judged multiple-selection prompt of these items.
    std::vector<std::string> Marked(const std::string& action, const std::vector<std::string>& items,
                                    const std::map<std::string, std::string>& arguments)
    {
        const std::string prompt = "the test's list";
        const std::vector<std::string> captures;
        std::vector<std::string> marked;
        m_Bench->attachment<OperatorActions>().run({action, prompt, arguments, captures, nullptr, &items, &marked});
        return marked;
    }

    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    std::unique_ptr<Bench> m_Bench;
    Fabric* m_Fabric = nullptr;
    std::unique_ptr<ControlClient> m_Client;
};

TEST_F(DpTunnelModel, DpLocalCapabilitiesAreTheRoutersOwnOrTheBenchsAndReadOnly)
{
    Make();
    EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(DP_LOCAL_CAP)), model::kDpInLocalCapV1);
    EXPECT_EQ(Read(kTunnelDevice, kDpOut, Dp(DP_LOCAL_CAP)), model::kDpOutLocalCapV2);
    Write(kTunnelDevice, kDpOut, Dp(DP_LOCAL_CAP), 0);
    EXPECT_EQ(Read(kTunnelDevice, kDpOut, Dp(DP_LOCAL_CAP)), model::kDpOutLocalCapV2);
    // DP_REMOTE_CAP keeps the fields of the layout; bits 16 to 21 only on a version 2 router.
    Write(kTunnelHost, kDpIn, Dp(DP_REMOTE_CAP), 0xFFFFFFFF);
    Write(kTunnelDevice, kDpOut, Dp(DP_REMOTE_CAP), 0xFFFFFFFF);
    EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(DP_REMOTE_CAP)), DP_REMOTE_CAP_FIELDS_V1);
    EXPECT_EQ(Read(kTunnelDevice, kDpOut, Dp(DP_REMOTE_CAP)), DP_REMOTE_CAP_FIELDS_V2);

    constexpr std::uint32_t kBenchCap = 0x0080A224;
    Make({}, [](ProtocolAdapterSpec& spec) {
        if (spec.type == AdapterType::DpOut)
            spec.localCap = kBenchCap;
    });
    EXPECT_EQ(Read(kTunnelDevice, kSecondDpOut, Dp(DP_LOCAL_CAP)), kBenchCap) << "the last adapter added";
    EXPECT_EQ(Read(kTunnelDevice, kDpOut, Dp(DP_LOCAL_CAP)), model::kDpOutLocalCapV2);
}

TEST_F(DpTunnelModel, ADpOutAdapterClearsCmhsInItsTimeUnlessStuck)
{
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "router.dp.cmhs_stuck" : "conforming");
        if (stuck)
            Make({"router.dp.cmhs_stuck"});
        else
            Make();
        Write(kTunnelDevice, kDpOut, Dp(DP_STATUS), DP_STATUS_CTRL_CMHS | DP_STATUS_CTRL_UF);
        EXPECT_NE(Read(kTunnelDevice, kDpOut, Dp(DP_STATUS)) & DP_STATUS_CTRL_CMHS, 0u);
        m_Clock.advance(model::kDpCmhsTime);
        EXPECT_EQ((Read(kTunnelDevice, kDpOut, Dp(DP_STATUS)) & DP_STATUS_CTRL_CMHS) != 0, stuck);
        EXPECT_NE(Read(kTunnelDevice, kDpOut, Dp(DP_STATUS)) & DP_STATUS_CTRL_UF, 0u) << "the USB4 Flag stays";
    }
}

TEST_F(DpTunnelModel, TheSourceReadsTheSinkAndTrainsOnceBothPathsAreUp)
{
    Make();
    BuildTunnel();
    EXPECT_FALSE(ReadDone());
    m_Clock.advance(model::kDprxCapabilitiesReadTime);
    EXPECT_TRUE(ReadDone());
    // The lowest common capability: HBR2 of the DP OUT side, four lanes, protocol version 4.
    const std::uint32_t common = Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP));
    EXPECT_EQ(Get(common, DP_CAP_LINK_RATE_MASK), 2u);
    EXPECT_EQ(Get(common, DP_CAP_LANE_COUNT_MASK), 2u);
    EXPECT_EQ(Get(common, DP_CAP_PROTOCOL_VERSION_MASK), 4u);
    EXPECT_EQ(Read(kTunnelDevice, kDpOut, Dp(DP_COMMON_CAP)) & ~DP_COMMON_CAP_READ_DONE, common & ~DP_COMMON_CAP_READ_DONE);
    const std::vector<DpRecord> links = Records(DpRecordKind::SetLink);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].value, 4u);
    EXPECT_EQ(Get(Read(kTunnelHost, kDpIn, Dp(DP_STATUS)), DP_STATUS_LANE_COUNT_MASK), 4u);
    EXPECT_EQ(Records(DpRecordKind::SetSinkCount).at(0).value, 1u);
    EXPECT_EQ(Act("dp_look", {}), true);

    // Clearing AE and VE ends the tunnel: both adapters back to their Present state.
    Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_0), ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE, false);
    Set(kTunnelDevice, kDpOut, Dp(ADP_DP_CS_0), ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE, false);
    EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP)), 0u);
    EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(DP_REMOTE_CAP)), 0u);
    EXPECT_EQ(Read(kTunnelDevice, kDpOut, Dp(DP_STATUS)), 0u);
    EXPECT_EQ(Act("dp_look", {}), false);
}

TEST_F(DpTunnelModel, TunnelFaultsShowInTheirRegisters)
{
    Make({"router.dp.common_cap_not_lowest"});
    BuildTunnel();
    m_Clock.advance(model::kDprxCapabilitiesReadTime);
    EXPECT_EQ(Get(Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP)), DP_CAP_LINK_RATE_MASK), 3u) << "HBR3 of the DP IN side";

    Make({"router.dp.read_done_missing"});
    BuildTunnel();
    m_Clock.advance(10s);
    EXPECT_FALSE(ReadDone());

    Make({"router.dp.enable_kept"});
    BuildTunnel();
    Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_0), ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE, false);
    EXPECT_NE(Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_0)) & ADP_DP_CS_0_VE, 0u);

    Make({"router.dp.link_retrains"});
    BuildTunnel();
    m_Clock.advance(model::kDprxCapabilitiesReadTime);
    EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP)) & DP_COMMON_CAP_READ_DONE, DP_COMMON_CAP_READ_DONE);
    EXPECT_EQ(Records(DpRecordKind::SetLink).size(), 4u);
}

// The faults the tunnel's set-up shows, each beside the conforming bench: what is observed
// differs between the two.
TEST_F(DpTunnelModel, EachSetUpFaultShowsBesideAConformingBench)
{
    struct Row
    {
        const char* fault;
        std::function<std::uint32_t()> observe;
    };
    // The model catches up with the clock at the next access.
    const auto trained = [this](std::uint32_t leftOut = 0, std::uint32_t added = 0) {
        BuildTunnel(kDpOut, leftOut, added);
        m_Clock.advance(model::kDprxCapabilitiesReadTime);
        EXPECT_TRUE(ReadDone());
    };
    const Row rows[] = {
        {"router.dp.remote_cap_dropped",
         [this] {
             Write(kTunnelDevice, kDpOut, Dp(DP_REMOTE_CAP), Read(kTunnelHost, kDpIn, Dp(DP_LOCAL_CAP)));
             return Read(kTunnelDevice, kDpOut, Dp(DP_REMOTE_CAP));
         }},
        {"router.dp.plugged_not_reported",
         [this] {
             m_Clock.advance(100ms);
             m_Client->take();
             return Read(kTunnelDevice, kDpOut, ADP_CS_4) & ADP_CS_4_PLUGGED;
         }},
        {"router.dp.swli_ignored",
         [this, trained] {
             trained();
             Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI);
             m_Clock.advance(1ms);
             std::uint32_t stops = 0;
             for (const DpRecord& record : Records(DpRecordKind::MainPath))
                 stops += record.value == 0 ? 1 : 0;
             return stops;
         }},
        {"router.dp.mst_despite_disabled",
         [this, trained] {
             // The connection manager leaves MST out of what it tells the DP IN adapter.
             trained(DP_CAP_MST);
             return static_cast<std::uint32_t>(Records(DpRecordKind::SetStreamMode).at(0).value);
         }},
        {"router.dp_out.mst_stays_sst",
         [this, trained] {
             // The reference sink with two monitors: MST brings each its stream.
             Act("dp_plug", {{"equipment", "sink"}, {"adapter", "5"}, {"monitors", "2"}});
             trained();
             return static_cast<std::uint32_t>(Act("dp_look").value_or(false));
         }},
        {"router.dp.common_cap_not_supported_shared",
         [this, trained] {
             // The DP OUT side supports no DSC: the common capability does not either.
             trained(0, DP_CAP_DSC_NOT_SUPPORTED);
             return Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP)) & DP_CAP_DSC_NOT_SUPPORTED;
         }},
        {"router.dp.lttpr_in_tbt3",
         [this, trained] {
             // USB4 Flag 0: a Thunderbolt 3 compatible path.
             trained();
             return static_cast<std::uint32_t>(Records(DpRecordKind::LttprTraining).size());
         }},
        {"router.dp.swli_write_ignored",
         [this, trained] {
             trained();
             Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI);
             m_Clock.advance(1ms);
             return static_cast<std::uint32_t>(Records(DpRecordKind::SwLinkInit).size());
         }},
        {"router.dp.hpd_set_ignored",
         [this, trained] {
             trained();
             Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_3), ADP_DP_CS_3_HPDS);
             m_Clock.advance(1ms);
             return static_cast<std::uint32_t>(Records(DpRecordKind::HpdOutput).size());
         }},
        {"router.dp.set_link_only_on_change",
         [this, trained] {
             // SW Link Init set and cleared: the link trains again on the same lanes and rate.
             trained();
             Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI);
             m_Clock.advance(1ms);
             Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI, false);
             m_Clock.advance(1ms);
             Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
             return static_cast<std::uint32_t>(Records(DpRecordKind::SetLink).size());
         }},
        {"router.dp.mfdp_not_announced",
         [this, trained] {
             Act("dp_plug", {{"equipment", "dongle"}, {"multiFunction", "true"}, {"monitors", "1"}, {"adapter", "5"}});
             trained();
             std::uint32_t enabled = 0;
             for (const DpRecord& record : Records(DpRecordKind::SetMfdp))
                 enabled += record.value == 1 && !record.fromDpIn ? 1 : 0;
             return enabled;
         }},
        {"router.dp.irq_hpd_dropped",
         [this, trained] {
             // The dongle's monitor goes while the tunnel is up: HPD stays high.
             Act("dp_plug", {{"equipment", "dongle"}, {"monitors", "1"}, {"adapter", "5"}});
             trained();
             Act("dp_unplug", {{"equipment", "monitor"}, {"adapter", "5"}});
             m_Clock.advance(1ms);
             Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
             std::uint32_t zero = 0;
             for (const DpRecord& record : Records(DpRecordKind::SetSinkCount))
                 zero += record.value == 0 ? 1 : 0;
             return zero;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        Make();
        const std::uint32_t conforming = row.observe();
        Make({row.fault});
        EXPECT_NE(row.observe(), conforming);
    }
}

// SW Link Init set and cleared on a trained tunnel: the DP IN adapter stops its main path and the
// link trains again on the lanes its DP_STATUS reported, which "DPTunnelSWLI.vse" compares; with
// the Lane Count kept at 0 the script finds the link on other lanes.
TEST_F(DpTunnelModel, AfterSwLinkInitTheLinkTrainsAgainOnTheLanesDpStatusReported)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.dp.status_lanes_not_reported"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        TrainedTunnel(fault);
        const std::uint32_t lanes = Get(Read(kTunnelHost, kDpIn, Dp(DP_STATUS)), DP_STATUS_LANE_COUNT_MASK);
        EXPECT_EQ(lanes, fault ? 0u : 4u);
        const std::uint64_t from = m_Bench->events().mark();
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI);
        m_Clock.advance(1ms);
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI, false);
        m_Clock.advance(1ms);
        Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
        const ModelledScript* script = ModelledScript::Find("DPTunnelSWLI.vse");
        ASSERT_NE(script, nullptr);
        const std::optional<ScriptVerdict> verdict =
            script->judge(TraceContent{m_Bench->events().events(from)}, {{"testNumLanes", std::to_string(lanes)}});
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->pass, fault == nullptr) << verdict->summary;
    }
}

// The DP IN adapter holds its main path back for the whole of SW Link Init: one that forwards it
// again while the bit is still set fails "DPTunnelSWLI.vse", though it stopped at the set and its
// link trains again after the clear.
TEST_F(DpTunnelModel, SwLinkInitHoldsTheMainPathBackUntilItClears)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.dp.swli_stream_resumed"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        TrainedTunnel(fault);
        const std::uint64_t from = m_Bench->events().mark();
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI);
        m_Clock.advance(1ms);
        Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
        m_Clock.advance(1ms);
        Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_SWLI, false);
        m_Clock.advance(1ms);
        Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
        const std::optional<ScriptVerdict> verdict =
            ModelledScript::Find("DPTunnelSWLI.vse")->judge(TunnelTrace(from), {});
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->pass, fault == nullptr) << verdict->summary;
        if (fault) {
            EXPECT_EQ(verdict->summary,
                      "The DP IN adapter forwarded DP main path packets again while SW Link Init was still set.");
        }
    }
}

// After HPD Output Set the link trains again, by the DP IN adapter that set it: the training script
// takes the SET_LINK of that adapter, not another's, whatever follows the set in the trace.
TEST_F(DpTunnelModel, TheTrainingAfterHpdOutputSetIsTheAdaptersOwn)
{
    TrainedTunnel();
    const std::uint64_t from = m_Bench->events().mark();
    Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_3), ADP_DP_CS_3_HPDC);
    m_Clock.advance(1ms);
    Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
    Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_3), ADP_DP_CS_3_HPDS);
    m_Clock.advance(1ms);
    Read(kTunnelHost, kDpIn, Dp(DP_STATUS));
    const ScriptVariables hpd{{"testAssertion", "1"}};
    const TraceContent trace = TunnelTrace(from);
    const ModelledScript* script = ModelledScript::Find("DPTunnelTraining.vse");
    EXPECT_TRUE(script->judge(trace, hpd)->pass);
    TraceContent otherAdapter = trace;
    for (BenchEvent& event : otherAdapter.events)
        if (std::optional<DpRecord> record = DecodeDpRecord(event); record && record->kind == DpRecordKind::SetLink) {
            ++record->adapter;
            event.bytes = EncodeDpRecord(*record);
        }
    EXPECT_EQ(script->judge(otherAdapter, hpd)->summary, "The DP link did not train after HPD output set.");
}

// The bench does not run DP compliance tests: the test set's verdict is stated, every test
// passed, or with its fault the first test of the list failed; the rule says why.
TEST_F(DpTunnelModel, TheDpTestSetReportsTheVerdictTheBenchStates)
{
    const std::vector<std::string> tests{"#4.2.1.1", "#4.2.1.2"};
    const std::map<std::string, std::string> why{{"why", "outside equipment"}};
    Make();
    EXPECT_TRUE(Marked("dp_cts", tests, why).empty());
    EXPECT_THROW(Marked("dp_cts", tests, {}), OperatorActionError) << "a stated verdict says why";
    EXPECT_THROW(Act("dp_cts", why), OperatorActionError) << "it answers a list, not a yes/no question";
    Make({"dp_equipment.test_set.reports_failure"});
    EXPECT_EQ(Marked("dp_cts", tests, why), std::vector<std::string>{"#4.2.1.1"});
}

// With CMMS set the source asks for its stream's bandwidth after training, with a DP_BW
// notification naming its DP IN adapter, and again a few times while no CM Ack answers.
TEST_F(DpTunnelModel, TheSourceAsksForBandwidthUntilTheConnectionManagerAnswers)
{
    Make();
    Write(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2),
          ADP_DP_CS_2_CMMS | fields::Make(ADP_DP_CS_2_GR_MASK, 2) | fields::Make(ADP_DP_CS_2_ESTIMATED_BW_MASK, 36));
    BuildTunnel();
    m_Clock.advance(model::kDprxCapabilitiesReadTime);
    EXPECT_TRUE(ReadDone());
    EXPECT_TRUE(Notifications(EventCode::DP_BW).empty());
    m_Clock.advance(model::kDptxRequestTime);
    const std::uint32_t cs8 = Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8));
    EXPECT_EQ(cs8, ADP_DP_CS_8_DPME | ADP_DP_CS_8_DR | 10u) << "10 Gbps in counts of 1 Gbps";
    std::vector<Answer> asked = Notifications(EventCode::DP_BW);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].notification.eventInfo, kDpIn);
    EXPECT_EQ(asked[0].route, kTunnelHost);
    EXPECT_FALSE(Act("dp_look", {}).value()) << "no stream before its bandwidth is allocated";

    for (unsigned again = 0; again < model::kDptxRequestRetries; ++again) {
        m_Clock.advance(model::kDptxRequestRetryTime);
        EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8)), cs8);
        EXPECT_EQ(Notifications(EventCode::DP_BW).size(), 1u) << "asked again " << again + 1;
    }
    m_Clock.advance(10 * model::kDptxRequestRetryTime);
    Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8));
    EXPECT_TRUE(Notifications(EventCode::DP_BW).empty()) << "the source gave up";

    // Allocated, then CM Ack: the request is closed and the stream flows.
    Write(kTunnelHost, kDpIn, Dp(DP_STATUS), fields::Make(DP_STATUS_ALLOCATED_BW_MASK, 10));
    Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_CA);
    EXPECT_EQ(Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8)), ADP_DP_CS_8_DPME | 10u);
    Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_CA, false);
    m_Clock.advance(10 * model::kDptxRequestRetryTime);
    Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8));
    EXPECT_TRUE(Notifications(EventCode::DP_BW).empty());
    EXPECT_TRUE(Act("dp_look", {}).value());
}

TEST_F(DpTunnelModel, BandwidthFaultsShowInTheRequest)
{
    struct Row
    {
        const char* fault;
        std::size_t notifications;
        std::uint8_t eventInfo;
        bool requestStaysAfterAck;
    };
    const Row rows[] = {
        {"router.dp.bw.no_notification", 0, 0, false},
        {"router.dp.bw.wrong_event_info", 1, kDpIn + 1, false},
        {"router.dp.bw.dptx_req_stuck", 1, kDpIn, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        Make({row.fault});
        RequestingTunnel();
        const std::vector<Answer> asked = Notifications(EventCode::DP_BW);
        ASSERT_EQ(asked.size(), row.notifications);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].notification.eventInfo, row.eventInfo);
        }
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_CA);
        EXPECT_EQ((Read(kTunnelHost, kDpIn, Dp(ADP_DP_CS_8)) & ADP_DP_CS_8_DR) != 0, row.requestStaysAfterAck);
    }
}

// Once the connection manager has granted less than the source asks for, the main path carries
// at most the grant.
TEST_F(DpTunnelModel, TheMainPathCarriesAtMostTheGrant)
{
    constexpr std::uint32_t kGranted = 4; // Gbps at a granularity of 1 Gbps; the source asks 10
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "router.dp.bw.overconsumes" : "conforming");
        if (faulty)
            Make({"router.dp.bw.overconsumes"});
        else
            Make();
        RequestingTunnel();
        Write(kTunnelHost, kDpIn, Dp(DP_STATUS), fields::Make(DP_STATUS_ALLOCATED_BW_MASK, kGranted));
        Set(kTunnelHost, kDpIn, Dp(ADP_DP_CS_2), ADP_DP_CS_2_CA);
        m_Fabric->recordHeldTraffic();
        const std::size_t before = Records(DpRecordKind::MainTraffic).size();
        m_Clock.advance(10ms);
        m_Fabric->recordHeldTraffic();
        const std::vector<DpRecord> traffic = Records(DpRecordKind::MainTraffic);
        ASSERT_GT(traffic.size(), before);
        const DpRecord& last = traffic.back();
        const double gbps = static_cast<double>(last.bits) / static_cast<double>(last.toNs - last.fromNs);
        if (faulty)
            EXPECT_GT(gbps, kGranted + 1.0);
        else
            EXPECT_NEAR(gbps, kGranted, 0.01);
    }
}

// A dongle without a monitor: the DP IN adapter tells the DP OUT adapter sink count 0 and the
// DP OUT adapter reports an unplug; a monitor plugged in later is reported as a plug.
TEST_F(DpTunnelModel, SinkCountZeroIsReportedAsAnUnplug)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "router.dp.no_unplug_at_sink_count_zero" : "conforming");
        if (faulty)
            Make({"router.dp.no_unplug_at_sink_count_zero"});
        else
            Make();
        Act("dp_unplug", {{"equipment", "sink"}, {"adapter", "5"}});
        Read(kTunnelDevice, kDpOut, ADP_CS_4);
        m_Client->acknowledgeHotPlug(kTunnelDevice, kDpOut, true);
        HotPlugs();
        Act("dp_plug", {{"equipment", "dongle"}, {"monitors", "0"}, {"adapter", "5"}});
        Read(kTunnelDevice, kDpOut, Dp(ADP_DP_CS_0));
        const std::vector<Answer> plugged = HotPlugs();
        ASSERT_EQ(plugged.size(), 1u);
        EXPECT_EQ(plugged[0].hotPlugAdapter, kDpOut);
        EXPECT_FALSE(plugged[0].unplug);
        m_Client->acknowledgeHotPlug(kTunnelDevice, kDpOut, false);
        EXPECT_NE(Read(kTunnelDevice, kDpOut, ADP_CS_4) & ADP_CS_4_PLUGGED, 0u);

        BuildTunnel();
        m_Clock.advance(model::kDprxCapabilitiesReadTime);
        Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP));
        EXPECT_EQ(Records(DpRecordKind::SetSinkCount).at(0).value, 0u);
        const std::vector<Answer> unplugged = HotPlugs();
        ASSERT_EQ(unplugged.size(), faulty ? 0u : 1u);
        if (faulty)
            continue;
        EXPECT_TRUE(unplugged[0].unplug);
        m_Client->acknowledgeHotPlug(kTunnelDevice, kDpOut, true);
        EXPECT_EQ(Read(kTunnelDevice, kDpOut, ADP_CS_4) & ADP_CS_4_PLUGGED, 0u);

        Act("dp_plug", {{"equipment", "monitor"}, {"adapter", "5"}});
        Read(kTunnelHost, kDpIn, Dp(DP_COMMON_CAP));
        const std::vector<Answer> monitor = HotPlugs();
        ASSERT_EQ(monitor.size(), 1u);
        EXPECT_FALSE(monitor[0].unplug);
    }
}

// A sink plugged in while the router was off is reported once the router is enumerated again.
TEST_F(DpTunnelModel, ASinkPresentAtPowerOnIsReportedAfterEnumeration)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "router.dp.no_plug_event" : "conforming");
        if (faulty)
            Make({"router.dp.no_plug_event"});
        else
            Make();
        m_Fabric->unplug(kTunnelDevice);
        m_Fabric->plug(kTunnelDevice);
        m_Clock.advance(1s);
        m_Client->take();
        m_Client->unlock(kTunnelHost, 1); // locked when its link went down
        m_Client->enumerate(kTunnelDevice);
        Read(kTunnelDevice, kDpOut, ADP_CS_4);
        bool dpOut = false;
        for (const Answer& plug : HotPlugs())
            dpOut = dpOut || (plug.route.text() == kTunnelDevice.text() && plug.hotPlugAdapter == kDpOut && !plug.unplug);
        EXPECT_EQ(dpOut, !faulty);
    }
}

TEST_F(DpTunnelModel, AMultiFunctionDongleLeavesTheDpOutAdapterTwoLanes)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "router.dp.mfdp_lanes_not_reduced" : "conforming");
        if (faulty)
            Make({"router.dp.mfdp_lanes_not_reduced"});
        else
            Make();
        Act("dp_plug", {{"equipment", "dongle"}, {"multiFunction", "true"}, {"monitors", "1"}, {"adapter", "5"}});
        EXPECT_EQ(Get(Read(kTunnelDevice, kDpOut, Dp(DP_LOCAL_CAP)), DP_CAP_LANE_COUNT_MASK), faulty ? 2u : 1u)
            << "lane count code: 1 is two lanes, 2 four";
    }
}

TEST_F(DpTunnelModel, TheOperatorsHandsRefuseWhatTheyCannotDo)
{
    Make();
    struct Row
    {
        const char* action;
        std::map<std::string, std::string> arguments;
        const char* refusal;
    };
    const Row rows[] = {
        {"dp_plug", {{"equipment", "cable"}}, "\"equipment\" must be sink, dongle, monitor or source, not \"cable\""},
        {"dp_plug", {{"equipment", "monitor"}, {"adapter", "7"}}, "there is no sink or dongle to plug a monitor into"},
        {"dp_plug", {{"equipment", "dongle"}, {"monitors", "two"}}, "\"monitors\" must be a number, not \"two\""},
        {"dp_hpd", {{"state", "maybe"}}, "\"state\" must be off or on, not \"maybe\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        try {
            Act(row.action, row.arguments);
            ADD_FAILURE() << "not refused";
        } catch (const OperatorActionError& error) {
            EXPECT_NE(std::string(error.what()).find(row.refusal), std::string::npos) << error.what();
        }
    }
}

TEST_F(DpTunnelModel, TheReferenceSourceDumpsTheTunnelDpcd)
{
    Make();
    BuildTunnel();
    m_Clock.advance(model::kDprxCapabilitiesReadTime);
    EXPECT_EQ(DumpedDpcd().size(), 144u);
}

// The DPCD faults, each beside the conforming bench: the byte and bits it spoils.
TEST_F(DpTunnelModel, EachDpcdFaultShowsInTheDump)
{
    struct Row
    {
        const char* fault;
        std::size_t offset;
        std::uint8_t bits;
    };
    const Row rows[] = {
        {"router.dp.dpcd.adapter_info_wrong", 0x0E, 0xFF},
        {"router.dp.dpcd.tunneling_support_clear", 0x0D, 0x01},
        {"router.dp.dpcd.driver_bw_mismatch", 0x20, 0x80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::uint8_t seen[2] = {};
        for (const bool faulty : {false, true}) {
            if (faulty)
                Make({row.fault});
            else
                Make();
            BuildTunnel();
            m_Clock.advance(model::kDprxCapabilitiesReadTime);
            const std::vector<std::uint8_t> dpcd = DumpedDpcd();
            ASSERT_GT(dpcd.size(), row.offset);
            seen[faulty ? 1 : 0] = dpcd[row.offset] & row.bits;
        }
        EXPECT_NE(seen[0], seen[1]);
    }
}

} // namespace
