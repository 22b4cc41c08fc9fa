// The traffic generator with a stand-in tool that records how it was run: the
// operator's path reaches the shell as one word whatever it holds, the dump
// file is the generator's own from its making to its end, and an empty dump
// tells that the tool produced nothing.
#include "FabricTestsLog.h"
#include "WorkingDirectory.h"

#include "fabrictests/pcietunnelling/PCIeTrafficGenerator.h"

#include "groundwork/ZelException.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PcieTrafficGeneratorTest : public LoggedTest
{
protected:
    // A tool that appends its arguments to "argv.txt" and "ran" to the dump, in a folder whose
    // name a shell would split, chain or expand if it were not quoted.
    std::string MakeTool(int exitStatus = 0)
    {
        const std::filesystem::path folder = m_Folder.Path() / "traffic tools; touch chained $(touch expanded)";
        std::filesystem::create_directories(folder);
        const std::filesystem::path tool = folder / "generator bat";
        std::ofstream(tool) << "#!/bin/sh\nprintf '%s|' \"$@\" >> argv.txt\necho >> argv.txt\nprintf ran >> '"
                            << PCIeTrafficGenerator::kDefaultDumpFile << "'\nexit " << exitStatus << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        return tool.string();
    }

    ScratchFolder m_Folder;
    ScopedWorkingDirectory m_InFolder{m_Folder.Path()};
};

TEST_F(PcieTrafficGeneratorTest, StopRunsTheToolAsOneWordWithStopEachTime)
{
    PCIeTrafficGenerator generator(MakeTool());
    EXPECT_TRUE(generator.startTraffic(TRAFFIC_DIRECTION_0, 1));
    EXPECT_FALSE(std::filesystem::exists("argv.txt")) << "starting runs nothing";
    EXPECT_TRUE(generator.stopTraffic());
    EXPECT_TRUE(generator.stopTraffic());
    EXPECT_EQ(FileText("argv.txt"), "-stop|\n-stop|\n");
    EXPECT_FALSE(std::filesystem::exists("chained"));
    EXPECT_FALSE(std::filesystem::exists("expanded"));
    EXPECT_EQ(generator.checkTrafficDumpFile(), std::make_pair(false, CSafeString("ranran")));
}

TEST_F(PcieTrafficGeneratorTest, AToolThatFailsFailsTheStop)
{
    PCIeTrafficGenerator generator(MakeTool(3));
    EXPECT_FALSE(generator.stopTraffic());
    PCIeTrafficGenerator missing("no such tool", "other dump.txt");
    EXPECT_FALSE(missing.stopTraffic());
}

TEST_F(PcieTrafficGeneratorTest, TheDumpFileIsTheGeneratorsOwnFromItsMakingToItsEnd)
{
    {
        PCIeTrafficGenerator generator("tool", "dumps/sub/dump.txt");
        EXPECT_TRUE(std::filesystem::is_empty("dumps/sub/dump.txt")) << "made empty, with its folders";
        EXPECT_EQ(ThrownText([] { PCIeTrafficGenerator("tool", "dumps/sub/dump.txt"); }), "Couldn't create dump file.")
            << "a second generator on the same dump";
    }
    EXPECT_FALSE(std::filesystem::exists("dumps/sub/dump.txt"));

    std::ofstream(PCIeTrafficGenerator::kDefaultDumpFile) << "an earlier run";
    EXPECT_EQ(ThrownText([] { PCIeTrafficGenerator generator("tool"); }), "Couldn't create dump file.");
    EXPECT_EQ(FileText(PCIeTrafficGenerator::kDefaultDumpFile), "an earlier run") << "left untouched";
}

TEST_F(PcieTrafficGeneratorTest, AnEmptyDumpMeansNoTrafficAndAnyByteIsTheToolsWord)
{
    PCIeTrafficGenerator generator("tool", "dump.txt");
    EXPECT_EQ(generator.checkTrafficDumpFile(), std::make_pair(true, CSafeString()));
    std::ofstream("dump.txt", std::ios::binary) << 'x';
    EXPECT_EQ(generator.checkTrafficDumpFile(), std::make_pair(false, CSafeString("x")));
    generator.resetDumpFile();
    EXPECT_EQ(generator.checkTrafficDumpFile(), std::make_pair(true, CSafeString()));
}

} // namespace
