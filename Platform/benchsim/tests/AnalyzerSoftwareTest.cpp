// The analyzer software model, request by request, without a connection.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AnalyzerRequests.h"
#include "AppStateForTests.h"
#include "NestedText.h"
#include "WorkingDirectory.h"
#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/Bench.h"
#include "benchsim/analyzer/AnalyzerSoftware.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/ExerciserProgram.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/JsonNesting.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kConnection = 1;

using namespace analyzertest;

class AnalyzerSoftwareTest : public ::testing::Test
{
protected:
    AnalyzerSoftwareTest()
    {
        AnalyzerSetup setup;
        setup.units = {{42, 0x13, 5, 6, true, {1}}};
        setup.files = {{"C:\\s\\stated.vse", ""}, {"C:\\s\\unknown.vse", ""}, {"C:\\g.usb4g", "Wait 5"}};
        setup.decodeTime = std::chrono::seconds(2);
        setup.scriptVerdicts = {{"stated.vse", {false, 0, ""}}};
        m_software = std::make_unique<AnalyzerSoftware>(setup, m_folder, m_bench, "analyzer");
    }
    ~AnalyzerSoftwareTest() override
    {
        m_software.reset();
    }

    std::string Ask(const std::string& request, std::uint64_t connection = kConnection)
    {
        return analyzertest::Ask(*m_software, request, connection);
    }
    std::uint64_t Instance(std::uint64_t connection = kConnection)
    {
        return analyzertest::Instance(*m_software, connection);
    }

    Bench m_bench;
    const ScratchFolder m_scratch;
    const fs::path m_folder = m_scratch.Path();
    std::unique_ptr<AnalyzerSoftware> m_software;
};

TEST_F(AnalyzerSoftwareTest, RequestsThatAreNotAsTheProtocolSaysAreRefusedAndLogged)
{
    const std::uint64_t analyzer = Instance();
    const std::string other = std::to_string(Instance(2));
    const std::string id = std::to_string(analyzer);
    const struct {
        std::string request;
        std::string error;
    } rows[] = {
        {"not json", "bad request: Invalid value. (offset 1)"},
        {"[]", "bad request: the text is not a JSON object"},
        // Nested at the limit, then past it, with the offset of the first bracket past it.
        {Request(R"("function": "Cleanup", "id": "0", "parameters": [)" +
                 benchtest::NestedJson(kMaxJsonNesting - 2, true) + "]"),
         "bad request: parameter 0 is not an object of \"type\" and \"value\""},
        {benchtest::NestedJson(kMaxJsonNesting + 1, false), "bad request: objects and arrays nest deeper than 64 levels (offset 320)"},
        {benchtest::NestedJson(benchtest::kVeryDeep, true), "bad request: objects and arrays nest deeper than 64 levels (offset 64)"},
        {R"({"root": "Pci", "function": "Cleanup", "id": "0", "parameters": []})", "bad request: \"root\" is not \"Usb\""},
        {Request(R"("function": "Cleanup", "id": "0", "parameters": [], "extra": 1)"),
         "bad request: unknown member \"extra\""},
        {Request(R"("method": "GetName", "function": "Cleanup", "id": "0", "parameters": [])"),
         "bad request: a request names either a \"method\" or a \"function\""},
        {Request(R"("function": "Cleanup", "id": "00", "parameters": [])"),
         "bad request: \"id\" is not an unsigned decimal number: 00"},
        {Request(R"("function": "Cleanup", "id": "-1", "parameters": [])"),
         "bad request: \"id\" is not an unsigned decimal number: -1"},
        {Request(R"("function": "Cleanup", "id": 0, "parameters": [])"), "bad request: \"id\" is not a string"},
        {Request(R"("function": "Cleanup", "id": "0", "result": 1, "parameters": [])"),
         "bad request: \"result\" is not null"},
        {Request(R"("function": "Cleanup", "id": "0")"), "bad request: \"parameters\" is missing or not an array"},
        {Method("BindUnit", analyzer, R"({"type": "VT_UI2", "value": "42"})"),
         "bad request: parameter 0 has an unknown type VT_UI2"},
        {Method("BindUnit", analyzer, R"({"value": "42", "type": "VT_I2", "x": 1})"),
         "bad request: parameter 0 is not an object of \"type\" and \"value\""},
        {Method("Fly", analyzer), "unknown method Fly"},
        {Request(R"("method": "Cleanup", "id": "0", "parameters": [])"),
         "Cleanup is a function of the API, not a method"},
        {Request(R"("function": "GetName", "id": "0", "parameters": [])"), "GetName is a method, not a function of the API"},
        {Request(R"("function": "Cleanup", "id": "3", "parameters": [])"), "the API's functions are called with id 0"},
        {Method("GetName", analyzer), "GetName is not a method of an analyzer"},
        {Method("BindUnit", analyzer, Text("42")), "BindUnit takes the parameters (VT_I2), not (VT_BSTR)"},
        {Method("BindUnit", analyzer, R"({"type": "VT_I2", "value": "4x"})"), "BindUnit: parameter 0 is not a number: 4x"},
        {Method("GetHardwareInfo", 999), "no object has the id 999"},
        {Method("GetHardwareInfo", std::stoull(other)), "no object has the id " + other},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        const std::uint64_t mark = m_bench.events().mark();
        EXPECT_EQ(Ask(row.request), "error: " + row.error);
        const auto logged = m_bench.events().events(mark);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].kind, BenchEventKind::Refused);
        EXPECT_EQ(logged[0].text, row.error);
    }
}

TEST_F(AnalyzerSoftwareTest, AConnectionsObjectsGoWithIt)
{
    const std::uint64_t analyzer = Instance();
    EXPECT_EQ(Ask(Method("BindUnit", analyzer, R"({"type": "VT_I2", "value": "42"})")), "");
    EXPECT_EQ(Ask(Method("GetHardwareInfo", analyzer)), "19");
    // Another connection cannot bind the unit until the first one is gone.
    const std::uint64_t second = Instance(2);
    EXPECT_EQ(Ask(Method("BindUnit", second, R"({"type": "VT_I2", "value": "42"})"), 2),
              "error: the analyzer unit 42 is bound to another analyzer object");
    m_software->release(kConnection);
    EXPECT_EQ(Ask(Method("GetHardwareInfo", analyzer)), "error: no object has the id " + std::to_string(analyzer));
    EXPECT_EQ(Ask(Method("BindUnit", second, R"({"type": "VT_I2", "value": "42"})"), 2), "");
}

TEST_F(AnalyzerSoftwareTest, ANewTraceIsDecodedAfterTheSoftwaresDelay)
{
    ManualClock clock;
    ClockOverride installed(clock);
    const std::uint64_t analyzer = Instance();
    Ask(Method("BindUnit", analyzer, R"({"type": "VT_I2", "value": "42"})"));
    Ask(Method("StartRecording", analyzer, Text("DO_NOT_CHANGE_RECORDING_OPTIONS")));
    const std::uint64_t trace = std::stoull(Ask(Method("StopRecordingAndWaitForTrace", analyzer)));
    const std::string decoded = Method("IsLevelDecodeFinished", trace, R"({"type": "VT_I4", "value": "-1"})");
    EXPECT_EQ(Ask(decoded), "0");
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(Ask(decoded), "0");
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(Ask(decoded), "1");
}

// A unit in the link of the device router at 1 records what its ends sent on it: neither the host's
// own traffic nor its register accesses, prompts, plug events or notes, nor another link's records.
TEST_F(AnalyzerSoftwareTest, ATraceHoldsTheRecordsOfItsLinkAlone)
{
    constexpr std::uint64_t kItsLink = 1;     // the route value of the device router at 1
    constexpr std::uint64_t kOtherLink = 0x301; // and of the one at 1 3
    const std::uint64_t analyzer = Instance();
    Ask(Method("BindUnit", analyzer, R"({"type": "VT_I2", "value": "42"})"));
    m_bench.events().note("router", "before the recording");
    Ask(Method("StartRecording", analyzer, Text("DO_NOT_CHANGE_RECORDING_OPTIONS")));
    const std::uint8_t bytes[] = {0x01};
    m_bench.events().registerWrite("host interface", 0x38, 1, 0xFFFFFFFF);
    m_bench.events().packet("host interface", PacketDirection::Downstream, 0, bytes, "a frame on the host's ring");
    m_bench.events().crossing("fabric", Clock::now(), PacketDirection::Upstream, kItsLink, LinkRecordType::Control,
                              bytes, "on the link");
    m_bench.events().crossing("fabric", Clock::now(), PacketDirection::Upstream, kOtherLink, LinkRecordType::Control,
                              bytes, "on the other link");
    m_bench.events().signal("fabric", Clock::now(), kItsLink, PacketDirection::Downstream, 1, false, "SBTX low");
    m_bench.events().prompt("operator", false, "plug the cable");
    m_bench.events().plug("router", 1, true, "plugged", kItsLink);
    m_bench.events().note("fabric", "a note");
    const std::uint64_t trace = std::stoull(Ask(Method("StopRecordingAndWaitForTrace", analyzer)));
    EXPECT_EQ(Ask(Method("GetPacketsCount", trace)), "1");
    const std::string saved = "C:/s/saved.usb";
    EXPECT_EQ(Ask(Method("SaveAs", trace, Text(saved))), "");
    const TraceContent read = ReadTraceFile(RemoteFileStore(m_folder).read(saved), "saved.usb");
    std::vector<std::string> texts;
    for (const BenchEvent& event : read.events)
        texts.push_back(event.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"on the link", "SBTX low"}));
}

TEST_F(AnalyzerSoftwareTest, TheInformationStringSwitchesTheExerciserWithTheRightKeyOnly)
{
    const std::uint64_t analyzer = Instance();
    Ask(Method("BindUnit", analyzer, R"({"type": "VT_I2", "value": "42"})"));
    const auto inform = [&](const std::string& key, int on) {
        return Ask(Method("SetInformationString", analyzer,
                          Text(key) + R"(, {"type": "VT_I4", "value": ")" + std::to_string(on) + "\"}"));
    };
    const std::string generate = Method("StartUSB4Generation", analyzer, Text("C:\\\\g.usb4g"));
    EXPECT_EQ(inform("00000000-0000-0000-0000-000000000000", 0), "error: the information string is not accepted");
    EXPECT_EQ(Ask(generate), "");
    EXPECT_EQ(inform(AnalyzerSetup{}.informationKey, 0), "0");
    EXPECT_EQ(Ask(generate), "error: the exerciser function is switched off");
    EXPECT_EQ(inform(AnalyzerSetup{}.informationKey, 1), "0");
    EXPECT_EQ(Ask(generate), "");
}

// The analyzer computer is set up for the program that runs: "{app}" in a file's path and contents
// is its name, "{settings}" its settings name (with the MP_EXPLICIT suffix); without an
// application the text stays as the bench file wrote it.
TEST(AnalyzerFilesTest, FilesAreThoseOfTheRunningProgram)
{
    const ScratchFolder scratch;
    const fs::path folder = scratch.Path() / "analyzer";
    AnalyzerSetup setup;
    setup.files = {{"C:\\Suite\\{settings}\\Lecroy\\a.ginc", "Include ..\\{settings}\\b.ginc"},
                   {"C:\\Quorren\\version.json", "{ \"version\": \"{app} v1.8.1.0\" }"}};
    const auto text = [&](const std::string& path) {
        std::ifstream in(folder / RemoteFileStore::Relative(path));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The store's folder is the bench's to make.
    fs::create_directories(folder);
    {
        Bench bench;
        const AnalyzerSoftware software(setup, folder, bench, "analyzer");
        software.installFiles();
        EXPECT_EQ(text("C:\\Suite\\{settings}\\Lecroy\\a.ginc"), "Include ..\\{settings}\\b.ginc");
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    AppStateForTests app;
    const std::string name = CAppState::AppSettings()->AppName().std_string();
    const std::string settings = CAppState::AppSettings()->GetAppSettingsParent().std_string();
    {
        Bench bench;
        const AnalyzerSoftware software(setup, folder, bench, "analyzer");
        software.installFiles();
        EXPECT_EQ(text("C:\\Suite\\" + settings + "\\Lecroy\\a.ginc"), "Include ..\\" + settings + "\\b.ginc");
        EXPECT_EQ(text("C:\\Quorren\\version.json"), "{ \"version\": \"" + name + " v1.8.1.0\" }");
    }
}

TEST(VerificationScriptsTest, VerdictsComeFromTheModelOrTheBenchFile)
{
    static const ScriptFinding notOnePacket{"{}"};
    static const ModelledScript modelled{"modelled.vse",
                                         [](const TraceContent& trace, const ScriptVariables& v) {
                                             return trace.packets() == 1 ? ModelVerdict(v.at("laneParam"))
                                                                         : ModelVerdict::Failed(notOnePacket(v.at("laneParam")));
                                         },
                                         {&notOnePacket}};
    VerificationScripts scripts({{"stated.vse", {false, 0, "Too slow."}}, {"modelled.vse", {false, 9, ""}}},
                                "benches/b.json");
    TraceContent trace;
    BenchEvent packet;
    packet.kind = BenchEventKind::Packet;
    trace.events.push_back(packet);

    const ScriptVerdict judged = scripts.run("C:\\x/modelled.vse", trace, {{"laneParam", "lane 1"}});
    EXPECT_TRUE(judged.pass) << "the model's check comes before a stated verdict";
    EXPECT_EQ(judged.summary, "lane 1");

    const ScriptVerdict stated = scripts.run("C:\\x\\stated.vse", trace, {});
    EXPECT_FALSE(stated.pass);
    EXPECT_EQ(stated.failures, 1u) << "a failed script counts at least one failure";
    EXPECT_EQ(stated.summary, "Too slow. (Verdict from the bench file: the bench does not model what stated.vse checks.)");

    // A trace no one judges must not pass: the run is refused, naming what to state where.
    try {
        scripts.run("C:\\x\\unknown.vse", trace, {});
        ADD_FAILURE() << "an unjudged script ran";
    } catch (const AnalyzerError& error) {
        EXPECT_STREQ(error.what(), "the bench benches/b.json neither models what unknown.vse checks nor states a "
                                   "verdict for it in its \"scripts\" member");
    }
}

// A model reports its failures as the findings it lists: their lines, in the order found, make the
// summary; the first requirement named stays; a finding the script does not list is refused.
const ScriptFinding kListedFinding{"{} packets where {} were due."};
const ScriptFinding kOtherLine{"A line of its own.\n"};
const ScriptFinding kUnlisted{"A finding nobody listed."};

ModelVerdict JudgeWithFindings(const TraceContent& trace, const ScriptVariables& variables)
{
    ModelVerdict verdict("Passed.");
    if (trace.packets() != 2)
        verdict.fail(kListedFinding(trace.packets(), 2), 3, "1_2_3");
    if (variables.contains("line"))
        verdict.fail(kOtherLine(), 1, "4_5_6");
    if (variables.contains("unlisted"))
        verdict.fail(kUnlisted());
    return verdict;
}

TEST(VerificationScriptsTest, AModelReportsTheFindingsItListsAndNoOther)
{
    static const ModelledScript script{"findings.vse", &JudgeWithFindings, {&kListedFinding, &kOtherLine}};
    TraceContent trace;
    BenchEvent packet;
    packet.kind = BenchEventKind::Packet;
    trace.events.push_back(packet);

    const ScriptVerdict failed = *script.judge(trace, {{"line", "1"}});
    EXPECT_FALSE(failed.pass);
    EXPECT_EQ(failed.failures, 4u);
    EXPECT_EQ(failed.summary, "1 packets where 2 were due. A line of its own.\n") << "a sentence closed by a blank or a line end needs none";
    EXPECT_EQ(failed.requirement, "1_2_3");

    trace.events.push_back(packet);
    const ScriptVerdict passed = *script.judge(trace, {});
    EXPECT_TRUE(passed.pass);
    EXPECT_EQ(passed.summary, "Passed.");
    EXPECT_EQ(passed.requirement, "");

    try {
        script.judge(trace, {{"unlisted", "1"}});
        ADD_FAILURE() << "a finding the script does not list was reported";
    } catch (const AnalyzerError& error) {
        EXPECT_STREQ(error.what(), "the model of findings.vse reports a finding it does not list: \"A finding nobody listed.\"");
    }
    EXPECT_THROW((void)kListedFinding(1), std::logic_error) << "a place left without its value";
    EXPECT_THROW((void)kOtherLine(1), std::logic_error) << "a value with no place";
}

// A check that judges only traces holding a packet, setting a variable beside its verdict.
std::optional<ModelVerdict> JudgePacketsOnly(const TraceContent& trace, const ScriptVariables&)
{
    if (trace.packets() == 0)
        return std::nullopt;
    return ModelVerdict("Judged.", {{"packets", std::to_string(trace.packets())}});
}

TEST(VerificationScriptsTest, ScriptsSetVariablesBesideTheirVerdict)
{
    static const ModelledScript partial{"partial.vse", &JudgePacketsOnly, {}};
    VerificationScripts scripts(
        {{"partial.vse", {false, 2, "Stated.", "4_1_1", {{"isUFPTrace", "1"}}}},
         {"stated.vse", {true, 0, "", "", {{"state_4_38", "CL0s"}, {"sentCL_NACK", "0"}}}}});
    TraceContent packets;
    BenchEvent packet;
    packet.kind = BenchEventKind::Packet;
    packets.events.push_back(packet);

    const ScriptVerdict judged = scripts.run("partial.vse", packets, {});
    EXPECT_TRUE(judged.pass);
    EXPECT_EQ(judged.variables, (ScriptVariables{{"packets", "1"}}));

    const ScriptVerdict fallback = scripts.run("partial.vse", TraceContent{}, {});
    EXPECT_FALSE(fallback.pass) << "a trace the check cannot judge takes the stated verdict";
    EXPECT_EQ(fallback.requirement, "4_1_1");
    EXPECT_EQ(fallback.variables, (ScriptVariables{{"isUFPTrace", "1"}}));
    EXPECT_EQ(fallback.summary,
              "Stated. (Verdict from the bench file: the bench does not model what partial.vse checks in this trace.)");

    EXPECT_EQ(scripts.run("stated.vse", packets, {}).variables,
              (ScriptVariables{{"sentCL_NACK", "0"}, {"state_4_38", "CL0s"}}));
}

TEST(AnalyzerTraceTest, SavedTracesReadBackEventForEvent)
{
    TraceContent trace;
    const std::uint8_t bytes[] = {0x00, 0xA5, 0xFF};
    EventLog log;
    log.crossing("router", Clock::time_point(std::chrono::milliseconds(3)), PacketDirection::Upstream, 0x301,
                 LinkRecordType::Usb3, bytes, "USB3 \"quoted\" back\\slash\ttab\x01 \xC3\xA9", 3);
    log.plug("analyzer", 0, false, "unplugged");
    log.signal("router", Clock::time_point(std::chrono::milliseconds(5)), 0x301, PacketDirection::Downstream, 3, false, "SBTX low");
    log.registerWrite("host \"interface\"", 0xFFFFFFFFFFull, 0x12345678, 0xFF00FF00);
    trace.events = log.events();
    trace.origin = Clock::time_point(std::chrono::milliseconds(-2));

    const TraceContent read = ReadTraceFile(TraceFileText(trace, "App \"v1\""), "t.usb");
    ASSERT_EQ(read.events.size(), 4u);
    EXPECT_EQ(read.origin, trace.origin);
    for (std::size_t i = 0; i < read.events.size(); ++i) {
        const BenchEvent& a = trace.events[i];
        const BenchEvent& b = read.events[i];
        EXPECT_EQ(b.sequence, a.sequence);
        EXPECT_EQ(b.when, a.when);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_STREQ(b.source, a.source);
        EXPECT_EQ(b.direction, a.direction);
        EXPECT_EQ(b.address, a.address);
        EXPECT_EQ(b.value, a.value);
        EXPECT_EQ(b.mask, a.mask);
        EXPECT_EQ(b.bytes, a.bytes);
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(b.link, a.link);
        EXPECT_EQ(b.type, a.type);
    }
    EXPECT_EQ(read.tunneledUsb3().packets(), 1u);

    for (const char* bad : {"", "{}", R"({"benchAnalyzerTrace": 1, "events": [{"kind": "Packet"}]})",
                            "[1, 2]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ReadTraceFile(bad, "t.usb"), std::runtime_error);
    }
}

// A trace file is read from the analyzer computer's disk: nesting past the limit is refused with the
// file and the place, and at the limit the file is judged as any other. However deep, nothing crashes.
TEST(AnalyzerTraceTest, NestingPastTheLimitIsRefusedNamingTheFileAndThePlace)
{
    for (const benchtest::SNesting& nesting : benchtest::NestingsAround(kMaxJsonNesting)) {
        SCOPED_TRACE(nesting.name);
        // The nested values are the events' first, below the root and "events".
        const std::string text =
            R"({"benchAnalyzerTrace": 1, "events": [)" + benchtest::NestedJson(nesting.levels - 2, nesting.arrays) + "]}";
        try {
            (void)ReadTraceFile(text, "t.usb");
            ADD_FAILURE() << "the file was read";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), nesting.levels <= kMaxJsonNesting
                                        ? std::string("t.usb is not a trace file")
                                        : "t.usb is not a trace file: its objects and arrays nest deeper than 64 "
                                          "levels at " + benchtest::JsonLevelPlace(text, kMaxJsonNesting + 1));
        }
    }
}

// Each character that needs an escape is escaped wherever it falls among plain ones, and plain runs
// (multi-byte UTF-8 too) go in as they are.
TEST(AnalyzerTraceTest, TextsAreEscapedWhereverTheCharacterFalls)
{
    const struct {
        char special;
        const char* escaped;
    } cases[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\t', "\\u0009"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}};
    const std::string plain = "plain text \xC3\xA9 of twenty-four~";
    for (const auto& c : cases)
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            std::string text = plain;
            text.insert(at, 1, c.special);
            TraceContent trace;
            EventLog log;
            log.note("n", text);
            trace.events = log.events();
            const std::string expected = "\"text\":\"" + plain.substr(0, at) + c.escaped + plain.substr(at) + "\"}";
            EXPECT_NE(TraceFileText(trace, "v").find(expected), std::string::npos) << at << ": " << expected;
        }
}

struct ProgramRow {
    const char* text;
    std::vector<ProgramStep> steps;
};

TEST(ExerciserProgramTest, WaitsAndPauseTagsAreReadLineByLine)
{
    using K = ProgramStep::Kind;
    const ProgramRow rows[] = {
        {"", {}},
        {"# comment\n  WAIT 10  \r\nsend packet\npause 3\nWaiting room\n", {{K::Wait, 10}, {K::Pause, 3}}},
        {"Wait 0\nPause 2147483647", {{K::Wait, 0}, {K::Pause, 2147483647}}},
        // A link action's value is its line.
        {"Wait 1\n  LINK InvalidClse  lane 1 \nPause 2", {{K::Wait, 1}, {K::LinkAction, 2}, {K::Pause, 2}}},
    };
    for (const ProgramRow& row : rows) {
        SCOPED_TRACE(row.text);
        const auto steps = ParseExerciserProgram(row.text);
        ASSERT_EQ(steps.size(), row.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].kind, row.steps[i].kind);
            EXPECT_EQ(steps[i].value, row.steps[i].value);
        }
    }
    for (const char* bad : {"Wait\n", "Pause x", "Wait -1", "Pause 2147483648", "Wait 5ms"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseExerciserProgram(bad), std::runtime_error);
    }
}

TEST(GenerationTest, TheProgramRunsOnTheClockAndWaitsCountAsTimePassed)
{
    ManualClock clock;
    ClockOverride installed(clock);
    Generation generation;
    // Link actions take no time.
    generation.start(ParseExerciserProgram("Wait 100\nLink InvalidClse Lane 0\nPause 1\nWait 300"));

    clock.advance(std::chrono::milliseconds(40));
    auto outcome = generation.waitForPauseTag(1000);
    EXPECT_EQ(outcome.spentMs, 60);
    EXPECT_EQ(outcome.tag, 1);
    EXPECT_TRUE(outcome.done);

    generation.resume();
    clock.advance(std::chrono::milliseconds(100));
    outcome = generation.waitForIdle(150);
    EXPECT_EQ(outcome.spentMs, 150) << "the budget ends before the program";
    EXPECT_FALSE(outcome.done);
    outcome = generation.waitForIdle(150);
    EXPECT_EQ(outcome.spentMs, 50);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(generation.state(), Generation::State::Idle);

    // Time passing on its own ends a program as well.
    generation.start(ParseExerciserProgram("Wait 100"));
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(generation.state(), Generation::State::Idle);
    outcome = generation.waitForIdle(-5);
    EXPECT_EQ(outcome.spentMs, 0);
    EXPECT_TRUE(outcome.done);
}

} // namespace
