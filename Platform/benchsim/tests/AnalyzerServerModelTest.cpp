// The analyzer server's side of the bench: paths of the analyzer computer, the bench-file
// section, the listener and the framing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analyzer/internal/AnalyzerRequest.h"
#include "analyzer/internal/RequestFrames.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/LoopbackListener.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/operator/OperatorActions.h"
#include "SandboxHome.h"
#include "SmallTmpfs.h"

namespace {

TEST(RemoteFileStoreTest, WindowsPathsMapBelowTheDriveLetter)
{
    const struct {
        const char* windows;
        const char* local;
    } rows[] = {
        {"C:\\ProgramData/Norvane Test Suite\\Quorren/Lecroy/", "C/ProgramData/Norvane Test Suite/Quorren/Lecroy"},
        {"c:", "C"},
        {"D:\\x\\.\\\\y", "D/x/y"},
        {"C:\\a b\\c.d.usb", "C/a b/c.d.usb"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RemoteFileStore::Relative(row.windows), std::filesystem::path(row.local)) << row.windows;
    for (const char* refused : {"", "C", "C:x", "1:\\x", "\\\\host\\share", "/etc/passwd", "C:\\..", "C:\\a\\..\\..\\b",
                                "C:/a/../b", "C:\\a:b", "C:\\a\tb"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(RemoteFileStore::Relative(refused), AnalyzerError);
    }
}

// The store's files are on the test computer's disk: a disk that refuses them is the bench's own
// failure (with the file and the system's reason, and nothing half written left), while a path the
// client names badly stays the analyzer's answer. Where no small file system can be mounted, a
// limit on the size of a child's files stands in for the full disk.
TEST(RemoteFileStoreTest, ADiskThatRefusesAFileIsTheBenchsOwnFailure)
{
    const benchtest::SmallTmpfs disk(16 * 1024);
    const std::filesystem::path root =
        disk.Mounted() ? disk.Folder() / "store" : benchtest::SandboxHome() / "limited store";
    const std::string big(64 * 1024, 'x');
    const auto outcomes = [&] {
        std::filesystem::create_directories(root);
        RemoteFileStore store(root);
        std::string seen;
        const auto attempt = [&](const char* what, const std::function<void()>& call) {
            try {
                call();
                seen += std::string(what) + ": written\n";
            } catch (const StoreDiskError& error) {
                seen += std::string(what) + ": the bench's: " + error.what() + "\n";
            } catch (const AnalyzerError& error) {
                seen += std::string(what) + ": the analyzer's: " + error.what() + "\n";
            }
        };
        attempt("small", [&] { store.write("C:\\t\\small.usb", "small"); });
        attempt("big", [&] { store.write("C:\\t\\big.usb", big); });
        attempt("folder", [&] { store.write("C:\\t", "x"); });
        attempt("append", [&] {
            const std::uint64_t handle = store.open("C:\\t\\small.usb", RemoteFileStore::kModeReadWrite, 1);
            store.writeAt(handle, big);
        });
        seen += std::filesystem::exists(root / "C/t/big.usb") ? "big is left\n" : "big is gone\n";
        return seen;
    };
    const std::string seen = disk.Mounted() ? outcomes() : benchtest::InChildWithFileSizeLimit(8 * 1024, outcomes);
    const std::string reason = disk.Mounted() ? "No space left on device" : "File too large";
    EXPECT_EQ(seen, "small: written\n"
                    "big: the bench's: cannot write \"C:\\t\\big.usb\" (kept in " + (root / "C/t/big.usb").string() +
                        "): " + reason + "\n"
                    "folder: the analyzer's: cannot write \"C:\\t\"\n"
                    "append: the bench's: cannot write the user file 1 (kept in " + (root / "C/t/small.usb").string() +
                        "): " + reason + "\n"
                    "big is gone\n");
}

// The store's folder is the bench's, in the temporary folder: once it is gone (a signal that ends
// the program at once removes it while the bench is still being made) no write, folder or file the
// store is asked for makes it again, and each says that it is the bench's failure.
TEST(RemoteFileStoreTest, AStoreWhoseFolderIsGoneMakesItNoMore)
{
    const std::filesystem::path root = benchtest::SandboxHome() / "gone store";
    std::filesystem::create_directories(root);
    RemoteFileStore store(root);
    store.write("C:\\t\\before.usb", "before");
    std::filesystem::remove_all(root);
    const std::string gone = "the store's folder " + root.string() + " is gone";
    const struct {
        const char* name;
        std::function<void()> call;
    } rows[] = {
        {"a file in a folder it had", [&] { store.write("C:\\t\\after.usb", "after"); }},
        {"a file in a new folder", [&] { store.write("C:\\u\\v\\after.usb", "after"); }},
        {"a folder", [&] { store.createFolder("C:\\w"); }},
        {"a user file to be made",
         [&] { store.open("C:\\t\\user.bin", RemoteFileStore::kModeReadWrite | RemoteFileStore::kModeCreate, 1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "made";
        } catch (const StoreDiskError& error) {
            EXPECT_NE(std::string(error.what()).find(gone), std::string::npos) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(root));
    }
}

TEST(RequestFramesTest, RequestsAreCutFromTheByteStreamWhereverItBreaks)
{
    const std::string first = "{\"a\": 1}";
    const std::string stream = std::string("TLApi\0\x08", 7) + first + std::string("TLApi\0\0", 7);
    RequestFrames frames;
    std::vector<std::string> texts;
    for (const char byte : stream) {
        frames.append(&byte, 1);
        while (auto text = frames.next())
            texts.push_back(*text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{first, ""}));
    EXPECT_FALSE(frames.garbled());
    frames.append("TLAxi", 5);
    EXPECT_FALSE(frames.next());
    EXPECT_TRUE(frames.garbled());

    EXPECT_EQ(ResponseFrame("{}"), std::string("\0\0\0\x02{}", 6));
    EXPECT_EQ(HalfResponseFrame("{12}"), std::string("\0\0\0\x04{1", 6));
}

TEST(LoopbackListenerTest, ListensOnTheLoopbackAddressOnly)
{
    LoopbackListener listener(0);
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(listener.descriptor(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), listener.port());
    EXPECT_NE(listener.port(), 0);
}

TEST(AnalyzerServerModelTest, AClientSpeakingAnotherProtocolIsCutOffAndLogged)
{
    //   [Analyzer computer] no units
    Bench bench = BenchBuilder().analyzer(AnalyzerSetup{}).build();
    const AnalyzerServer& server = *bench.find<AnalyzerServer>();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    ::send(client, request, sizeof(request) - 1, MSG_NOSIGNAL);
    char reply[16];
    EXPECT_EQ(::recv(client, reply, sizeof(reply), 0), 0) << "the server closes the connection";
    ::close(client);
    const auto refused =
        bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Refused; });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, "a client sent a frame without the \"TLApi\" tag; its connection is closed");
}

TEST(AnalyzerServerModelTest, TheOperatorCablesAUnitIntoTheLinkOfTheDeviceNamed)
{
    //   [Host] 1 -> [Hub under test], analyzer unit 7 in that link
    fabric::RouterSpec hub;
    hub.name = "Hub under test";
    AnalyzerSetup setup;
    setup.units = {{7, 0x13, 5, 6, true, {1}}};
    Bench bench = BenchBuilder().host().device(0, 1, hub).analyzer(setup).build();
    const OperatorActions& actions = bench.attachment<OperatorActions>();
    EXPECT_EQ(actions.owner("analyzer"), "analyzer");
    const std::string action = "analyzer";
    const std::string prompt = "Cable the analyzer";
    const std::vector<std::string> captures;
    const auto refusal = [&](const std::map<std::string, std::string>& arguments) -> std::string {
        try {
            actions.run({action, prompt, arguments, captures});
        } catch (const OperatorActionError& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(refusal({{"device", "Hub under test"}}), "");
    EXPECT_EQ(refusal({{"device", "Hub under test"}, {"unit", "7"}}), "");
    EXPECT_NE(refusal({}).find("needs the argument \"device\""), std::string::npos);
    EXPECT_NE(refusal({{"device", "Host"}}).find("no device router \"Host\""), std::string::npos);
    EXPECT_NE(refusal({{"device", "Hub under test"}, {"unit", "x"}}).find("no serial number"), std::string::npos);
    EXPECT_NE(refusal({{"device", "Hub under test"}, {"unit", "8"}}).find("serial number 8"), std::string::npos);
}

TEST(AnalyzerServerModelTest, EveryFaultOfTheAnalyzerIsInTheCatalogue)
{
    for (const char* name : {"analyzer.reply.error", "analyzer.reply.numeric_result", "analyzer.reply.malformed",
                             "analyzer.reply.zero_length", "analyzer.reply.silent", "analyzer.reply.truncated",
                             "analyzer.version.outdated"})
        EXPECT_NE(FaultCatalogue::Find(name), nullptr) << name;
}

TEST(AnalyzerSectionTest, TheSectionDescribesTheAnalyzerComputer)
{
    const std::string text = R"({"analyzer": {
        "software": "10.0a", "build": 12,
        "units": [{"serial": 7, "hardware": "0x11", "usb4Mode": false}, {"serial": 8}],
        "files": {"C:\\x\\SB.rec": "19=1\n"},
        "scripts": {"TD.4.010.vse": {"pass": false, "failures": 2, "summary": "Lane 0 idle.",
                                     "variables": {"isUFPTrace": "1"}}},
        "decodeMs": 0, "link": [1, 3], "unplugMs": 250}})";
    const std::unique_ptr<Bench> bench = BenchFile::Parse(text, "bench.json").buildUnique();
    const AnalyzerServer* server = bench->find<AnalyzerServer>();
    ASSERT_NE(server, nullptr);
    std::ostringstream shown;
    bench->describe(shown);
    EXPECT_NE(shown.str().find("software 10.0a build 12, 1 files"), std::string::npos) << shown.str();
    EXPECT_NE(shown.str().find("unit 7: hardware 0x11, firmware 1, restart into USB4 mode needed"), std::string::npos);
    EXPECT_NE(shown.str().find("in the link of the device router at 1 3"), std::string::npos);
    EXPECT_NE(shown.str().find("UsbUnplugPlug keeps the link out for 250 ms"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(server->storeFolder() / "C/x/SB.rec"));
}

TEST(AnalyzerSectionTest, APortThatIsTakenIsTheBenchFilesFault)
{
    const LoopbackListener taken(0);
    const std::string text = R"({"analyzer": {"units": [], "port": )" + std::to_string(taken.port()) + "}}";
    try {
        (void)BenchFile::Parse(text, "bench.json").buildUnique();
        ADD_FAILURE() << "a second server listened on the port";
    } catch (const BenchFileError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("bench.json: member \"analyzer\" cannot be made: loopback listener: "
                                                  "cannot listen on 127.0.0.1 port " + std::to_string(taken.port()),
                                                  0),
                  0u)
            << error.what();
    }
}

// The analyzer computer's files live in the process's temporary folder: one that is missing is
// named, with the variable that named it.
TEST(AnalyzerSectionTest, AMissingTemporaryFolderIsNamed)
{
    const std::filesystem::path missing = benchtest::SandboxHome() / "no such tmp";
    const char* kept = std::getenv("TMPDIR");
    const std::string before = kept != nullptr ? kept : "";
    setenv("TMPDIR", missing.c_str(), 1);
    try {
        (void)BenchFile::Parse(R"({"analyzer": {"units": []}})", "bench.json").buildUnique();
        ADD_FAILURE() << "the server found a folder for its files";
    } catch (const BenchFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "bench.json: member \"analyzer\" cannot be made: analyzer server: cannot make its file folder in "
                  "the temporary folder " + missing.string() + " (TMPDIR): No such file or directory")
            << error.what();
    }
    if (kept != nullptr)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(AnalyzerSectionTest, BadMembersAreNamedWithTheFile)
{
    const struct {
        const char* analyzer;
        const char* error;
    } rows[] = {
        {R"({"units": [], "colour": 1})", "unknown member"},
        {R"({})", "member \"analyzer\" lacks its member \"units\""},
        {R"({"units": [], "software": "10.2"})", "member \"analyzer.software\" must be a version such as \"10.12\""},
        {R"({"units": [{"serial": 1}, {"serial": 1}]})", "repeats the serial number 1"},
        {R"({"units": [], "files": {"C:\\..\\x": ""}})", "is no file of the analyzer computer: path leaves"},
        {R"({"units": [], "port": 70000})", "member \"analyzer.port\""},
        {R"({"units": [], "link": []})", "member \"analyzer.link\" must list one to seven adapters, level 1 first"},
        {R"({"units": [], "link": [64]})", "member \"analyzer.link[0]\""},
        {R"({"units": [], "unplugMs": -1})", "member \"analyzer.unplugMs\""},
        {R"({"units": [], "scripts": {"a.vse": {"failures": 1}}})", "member \"analyzer.scripts.a.vse\" lacks its member \"pass\""},
        {R"({"units": [], "scripts": {"a.vse": {"pass": true, "variables": ["x"]}}})",
         "bench.json: member \"analyzer.scripts.a.vse.variables\" must be an object"},
        {R"({"units": [], "scripts": {"a.vse": {"pass": true, "variables": {"isUFPTrace": 1}}}})",
         "bench.json: member \"analyzer.scripts.a.vse.variables.isUFPTrace\" must be a string"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.analyzer);
        try {
            (void)BenchFile::Parse(std::string(R"({"analyzer": )") + row.analyzer + "}", "bench.json").buildUnique();
            ADD_FAILURE() << "accepted";
        } catch (const BenchFileError& error) {
            EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("bench.json", 0), 0u) << error.what();
        }
    }
}

} // namespace
