// The exerciser's link actions: a program line acts on the link of the router the exerciser
// plays at its program time, as the bench clock reaches it; a stopped program's pending actions
// are dropped; bad lines are refused when the program starts, naming the line. The invalid-CLSE
// action beside the lane fault that acts on it, and the script that judges the trace.
//
//   [Host]
//     1 |  Gen 3, two lanes
//   [Device 1]  the router the exerciser plays ("exerciser": [1])
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include "AnalyzerRequests.h"
#include "LinkBench.h"
#include "WorkingDirectory.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/AnalyzerSoftware.h"
#include "benchsim/analyzer/ExerciserProgram.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/LtTransaction.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using namespace analyzertest;

constexpr std::uint64_t kClient = 1;
const std::string kProgram = "C:\\\\x\\\\TD.4.27 host.usb4g";
constexpr const char* kCleanProgram = "# two invalid CLSEs, one at each pause tag\n"
                                      "Wait 100\n"
                                      "Link InvalidClse Lane 1\n"
                                      "Wait 50\n"
                                      "Pause 1\n"
                                      "Wait 100\n"
                                      "link invalidclse lane 0\n"
                                      "Pause 2\n"
                                      "Wait 10\n";

class ExerciserLinkActions : public LinkBench
{
protected:
    ~ExerciserLinkActions() override
    {
        m_Software.reset();
    }

    void Start(const char* program = kCleanProgram, const char* fault = nullptr,
               std::vector<std::uint8_t> exerciser = {1})
    {
        Build(BenchBuilder().host().device(0, 1), fault);
        AnalyzerSetup setup;
        setup.units = {{42, 0x13, 5, 6, true, {}}};
        setup.exerciser = std::move(exerciser);
        setup.files = {{"C:\\x\\TD.4.27 host.usb4g", program}};
        m_Software = std::make_unique<AnalyzerSoftware>(setup, m_Folder, *m_Bench, "analyzer");
        m_Analyzer = Instance(*m_Software, kClient);
        Call("BindUnit", Number("VT_I2", 42));
        m_From = m_Bench->events().mark();
    }

    std::string Call(const std::string& method, const std::string& parameters = "")
    {
        return Ask(*m_Software, Method(method, m_Analyzer, parameters), kClient);
    }
    std::string StartProgram() { return Call("StartUSB4Generation", Text(kProgram)); }
    void WaitForPause(long long budgetMs)
    {
        Call("WaitForUSB4GenerationPauseTag", Number("VT_I4", budgetMs) + ", " + Number("VT_VARIANT", 0) + ", " +
                                                  Number("VT_VARIANT", 0) + ", " + Number("VT_VARIANT", 0));
    }
    // The texts of the events since the program started that start with `prefix`.
    std::vector<std::string> Events(std::string_view prefix) const
    {
        std::vector<std::string> texts;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            if (event.text.starts_with(prefix))
                texts.push_back(event.text);
        return texts;
    }
    std::vector<std::string> Actions() const { return Events(kLinkActionEventPrefix); }

    const ScratchFolder m_Scratch;
    const std::filesystem::path m_Folder = m_Scratch.Path();
    std::unique_ptr<AnalyzerSoftware> m_Software;
    std::uint64_t m_Analyzer = 0;
    std::uint64_t m_From = 0;
};

TEST_F(ExerciserLinkActions, AnActionFallsDueAtItsProgramTime)
{
    Start();
    ASSERT_EQ(StartProgram(), "");
    m_Clock.advance(99ms);
    EXPECT_EQ(State(kHost, 2), AdapterState::CL0);
    EXPECT_TRUE(Actions().empty()) << "not before its program time";
    m_Clock.advance(1ms);
    EXPECT_EQ(State(kHost, 2), AdapterState::CL0);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Exerciser link action (program line 3): Link InvalidClse Lane 1"}));
    EXPECT_EQ(Events(kLtTransactionPrefix),
              (std::vector<std::string>{"LT transaction on lane 1 from Device 0 0 0 0 0 0 1 adapter 2 to Host adapter 2: "
                                        "LSE 0x00, CLSE 0x00 (not the complement of the LSE)"}));
    EXPECT_EQ(Events("Host adapter 2 drops").size(), 1u);

    // A wait for the pause tag passes the program's time at once: what it passes falls due.
    WaitForPause(1000);
    Call("ResumeUSB4Generation");
    WaitForPause(1000);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    EXPECT_EQ(Actions().size(), 2u);
    EXPECT_EQ(Actions().back(), "Exerciser link action (program line 7): link invalidclse lane 0");
}

TEST_F(ExerciserLinkActions, AStoppedProgramsPendingActionsAreDropped)
{
    Start();
    ASSERT_EQ(StartProgram(), "");
    m_Clock.advance(50ms);
    Call("StopUSB4Generation");
    m_Clock.advance(1s);
    EXPECT_EQ(State(kHost, 2), AdapterState::CL0);
    EXPECT_TRUE(Actions().empty());

    // Starting again drops what the program before left pending.
    ASSERT_EQ(StartProgram(), "");
    ASSERT_EQ(StartProgram(), "");
    m_Clock.advance(100ms);
    EXPECT_EQ(State(kHost, 2), AdapterState::CL0);
    EXPECT_EQ(Actions().size(), 1u);
}

// The lane that acts on an invalid CLSE leaves CL0 and trains again with its partner, the
// exerciser, which answers once its program goes on from the pause tag.
TEST_F(ExerciserLinkActions, ALaneDropsAnInvalidClseUnlessTheFaultMakesItAct)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane.clse_not_ignored"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Start(kCleanProgram, fault);
        ASSERT_EQ(StartProgram(), "");
        WaitForPause(1000);
        const AdapterState acted = fault ? AdapterState::Training : AdapterState::CL0;
        EXPECT_EQ(State(kHost, 2), acted);
        EXPECT_EQ(State(kDevice1, 2), acted);
        m_Clock.advance(1s);
        EXPECT_EQ(State(kHost, 2), acted) << "held while the exerciser pauses";
        EXPECT_EQ(Events(std::string(kLaneStatePrefix)).size(), fault ? 1u : 0u);
        // After a training's time; the next action follows when the link is up again.
        Call("ResumeUSB4Generation");
        m_Clock.advance(model::kLinkTrainingTime);
        EXPECT_EQ(State(kHost, 2), AdapterState::CL0);
        WaitForPause(1000);
        EXPECT_EQ(State(kHost, 1), acted);
        Call("StopUSB4Generation");
        m_Clock.advance(model::kLinkTrainingTime);
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0) << "a stopped exerciser trains again";
    }
}

// A hot plug whose training fails: the link is plugged again and misses CL0 past pause tags, until
// the program ends (or is stopped); then it trains.
TEST_F(ExerciserLinkActions, AFailingHotPlugTrainingLastsUntilTheProgramEnds)
{
    constexpr const char* kFailingProgram = "Wait 10\nLink HotPlugTrainingFails\nPause 1\nWait 100\n";
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "ends");
        Start(kFailingProgram);
        ASSERT_EQ(StartProgram(), "");
        WaitForPause(1000);
        EXPECT_EQ(State(kHost, 1), AdapterState::Training);
        Call("ResumeUSB4Generation");
        m_Clock.advance(model::kLinkTrainingTime + 50ms);
        EXPECT_EQ(State(kHost, 1), AdapterState::Training) << "a resumed program leaves it failing";
        if (stopped)
            Call("StopUSB4Generation");
        else
            m_Clock.advance(50ms);
        m_Clock.advance(model::kLinkTrainingTime);
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
        EXPECT_EQ(Events("Host adapter 1: the exerciser's program ended").size(), 1u);
    }
}

TEST_F(ExerciserLinkActions, BadLinesAreRefusedWhenTheProgramStarts)
{
    const struct {
        const char* program;
        std::vector<std::uint8_t> exerciser;
        std::string error;
    } rows[] = {
        {"Wait 1\nLink Jump Lane 1\n", {1}, "exerciser program line 2: unknown link action \"Jump\""},
        {"Link\n", {1}, "exerciser program line 1: a Link line names no link action"},
        {"Link InvalidClse Lane 2\n", {1},
         "exerciser program line 1: InvalidClse expects Lane 0 or Lane 1 (Link InvalidClse Lane <0|1>): Link "
         "InvalidClse Lane 2"},
        {"Link InvalidClse\n", {1},
         "exerciser program line 1: InvalidClse expects Lane 0 or Lane 1 (Link InvalidClse Lane <0|1>): Link "
         "InvalidClse"},
        {"Link SendFrames HopID 8 Length 5000 Count 1 Crc good\n", {1},
         "exerciser program line 1: SendFrames expects HopID <1-2047> Length <1-4096> Count <1-255> Crc <good|bad> "
         "(Link SendFrames HopID <h> Length <bytes> Count <n> Crc <good|bad>): Link SendFrames HopID 8 Length 5000 "
         "Count 1 Crc good"},
        {"Link SendFrames HopID 8 Length 256 Count 8 Crc maybe\n", {1},
         "exerciser program line 1: SendFrames expects HopID <1-2047> Length <1-4096> Count <1-255> Crc <good|bad> "
         "(Link SendFrames HopID <h> Length <bytes> Count <n> Crc <good|bad>): Link SendFrames HopID 8 Length 256 "
         "Count 8 Crc maybe"},
        {"Link Send HopID 8 Lengths 4 6\n", {1},
         "exerciser program line 1: Send expects HopID <1-2047> Lengths <4-256, a multiple of 4> ... (up to 64 "
         "lengths) (Link Send HopID <h> Lengths <bytes> ...): Link Send HopID 8 Lengths 4 6"},
        {"Link Send HopID 0 Lengths 4\n", {1},
         "exerciser program line 1: Send expects HopID <1-2047> Lengths <4-256, a multiple of 4> ... (up to 64 "
         "lengths) (Link Send HopID <h> Lengths <bytes> ...): Link Send HopID 0 Lengths 4"},
        {"Wait 5\n\nLink InvalidClse Lane 0\n", {},
         "exerciser program line 3: a link action needs the router the exerciser plays, which the bench names "
         "nowhere (\"analyzer\": \"exerciser\")"},
        {"Link InvalidClse Lane 0\n", {3},
         "exerciser program line 1: the router the exerciser plays, at 0 0 0 0 0 0 3, is not on this bench"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        Start(row.program, nullptr, row.exerciser);
        EXPECT_EQ(StartProgram(), "error: " + row.error);
    }
    // A program without link actions needs no exerciser router.
    Start("Wait 5\nsend traffic\n", nullptr, {});
    EXPECT_EQ(StartProgram(), "");
}

TEST_F(ExerciserLinkActions, TheInvalidClseScriptJudgesTheTrace)
{
    const ModelledScript* script = ModelledScript::Find("TD.4.027.vse");
    ASSERT_NE(script, nullptr);
    for (const char* fault :
         {static_cast<const char*>(nullptr), "router.lane.clse_not_ignored", "router.lane.clse_answered"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Start(kCleanProgram, fault);
        ASSERT_EQ(StartProgram(), "");
        WaitForPause(1000);
        (void)State(kHost, 2);
        TraceContent trace{m_Bench->events().events(m_From)};
        const std::optional<ScriptVerdict> both = script->judge(trace, {});
        ASSERT_TRUE(both);
        EXPECT_EQ(both->pass, fault == nullptr) << both->summary;
        if (fault) {
            const char* finding = std::string(fault).ends_with("answered") ? "answered" : "changed state";
            EXPECT_NE(both->summary.find(finding), std::string::npos) << both->summary;
        }
        // Only the lane the script is told of counts.
        const std::optional<ScriptVerdict> lane0 = script->judge(trace, {{"laneParam", "0"}});
        ASSERT_TRUE(lane0);
        EXPECT_TRUE(lane0->pass) << lane0->summary;
    }
    EXPECT_FALSE(script->judge(TraceContent{}, {})) << "a trace without link actions takes the stated verdict";
}

} // namespace
