// The analyzer's background sideband check ("runSBBackgroundCheck.vse")
// judged from the trace of the invalid-index test's accesses, on a conforming
// bench and on each sideband fault; and the chapter's sample bench holds the
// files that test opens on the analyzer computer.
#include <gtest/gtest.h>

#include <filesystem>

#include "RouterClient.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/file/BenchFile.h"

namespace {

using namespace fabric;
using namespace regs;
using Target = SidebandTarget;

const Route kSidebandBackgroundCheckHost{};
// As the test library names files on the analyzer computer: its folder, then the name.
const std::string kAnalyzerFolder = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy/";

struct VerdictCase {
    const char* name;
    const char* fault;
    bool pass;
    unsigned failures;
};

//   [Host] 1 --re-timer 1-- 1 [Device 1]: the invalid-index accesses from the host's port
TEST(SidebandBackgroundCheckTest, TheVerdictComesFromWhatWasAnsweredOnTheLink)
{
    const VerdictCase cases[] = {
        {"conforming", nullptr, true, 0},
        {"index 7 answered: the read and the write", "router.sideband.index7_answered", false, 2},
        {"pending stuck: nothing answered on the link", "router.sideband.pending_stuck", true, 0},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouterBench bench;
        LinkSpec link;
        link.retimers = 1;
        bench.make(BenchBuilder().host().device(0, 1, RouterSpec{}, link), c.fault);
        const std::uint64_t recording = bench.bench().events().mark();
        RouterClient& client = bench.client();
        const std::uint32_t ones = 0xFFFFFFFF;
        SidebandRequest request;
        request.reg = SB_METADATA;
        request.target = Target::Retimer;
        for (const std::uint8_t index : {0, 1, 7}) {
            request.retimerIndex = index;
            (void)client.sideband(kSidebandBackgroundCheckHost, 1, request);
        }
        request.write = true;
        request.data = std::span(&ones, 1);
        (void)client.sideband(kSidebandBackgroundCheckHost, 1, request);

        const VerificationScripts scripts({});
        const ScriptVerdict verdict = scripts.run(kAnalyzerFolder + "runSBBackgroundCheck.vse",
                                                  TraceContent{bench.bench().events().events(recording)}, {});
        EXPECT_EQ(verdict.pass, c.pass) << verdict.summary;
        EXPECT_EQ(verdict.failures, c.failures);
        if (!c.pass) {
            EXPECT_NE(verdict.summary.find("re-timer index 7"), std::string::npos) << verdict.summary;
        }
    }
}

TEST(SidebandBackgroundCheckTest, TheChaptersBenchHoldsTheFilesTheInvalidIndexTestOpens)
{
    const std::unique_ptr<Bench> bench = BenchFile::Read(std::string(BENCH_DATA_DIR) + "/logical-layer.json")
                                             .buildUnique();
    const AnalyzerServer* server = bench->find<AnalyzerServer>();
    ASSERT_NE(server, nullptr);
    for (const char* name : {"LogicalLayerSideband.rec", "runSBBackgroundCheck.vse"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::filesystem::is_regular_file(server->storeFolder() /
                                                     RemoteFileStore::Relative(kAnalyzerFolder + name)));
    }
    EXPECT_NE(ModelledScript::Find("runSBBackgroundCheck.vse"), nullptr) << "judged by the bench, not the file";
}

} // namespace
