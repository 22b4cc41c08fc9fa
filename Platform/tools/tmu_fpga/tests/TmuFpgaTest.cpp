// The time-calculation stand-in as the system runs it: one capture argument,
// in a working folder of its own, on the bench file ZEL_BENCH names. It writes
// records of 16 upper-case hexadecimal digits and CR LF, or nothing at all.
#include <gtest/gtest.h>

#include "ShellSignals.h"
#include "WorkingDirectory.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the program through a shell in a folder that belongs to one test. Runs within a test share
// that folder, so dump.txt and stderr.txt hold what the latest run that wrote them left there.
class TmuFpga : public ::testing::Test
{
protected:
    // The exit status; the bench is a file of the data folder, or none.
    int Run(const std::string& arguments, const char* bench)
    {
        std::string command = "cd '" + m_folder.string() + "' && ";
        // Without a bench the variable is removed with env -u, because one inherited from the
        // environment of the test would otherwise reach the program.
        command += bench ? "ZEL_BENCH='" BENCH_DATA_DIR "/" + std::string(bench) + "' " : "env -u ZEL_BENCH ";
        command += "'" TMU_FPGA_PROGRAM "' " + arguments + " 2>stderr.txt";
        return benchtest::RunInAShell(command).exitCode;
    }
    std::string Read(const char* name) const
    {
        // Binary mode keeps the CR LF as written. A file that does not exist reads as an empty
        // string.
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::uint64_t> Records() const
    {
        const std::string dump = Read("dump.txt");
        std::vector<std::uint64_t> values;
        // A record is 16 digits and two line-end bytes, 18 in all. The first character that is no
        // digit must be at index 16, the CR, which also rules out lower-case digits.
        for (std::size_t at = 0; at + 18 <= dump.size(); at += 18) {
            const std::string record = dump.substr(at, 18);
            EXPECT_EQ(record.substr(16), "\r\n");
            EXPECT_EQ(record.find_first_not_of("0123456789ABCDEF"), 16u) << record;
            values.push_back(std::stoull(record.substr(0, 16), nullptr, 16));
        }
        // A remainder means the last record was cut short; the loop above would pass over it
        // silently.
        EXPECT_EQ(dump.size() % 18, 0u);
        return values;
    }
    bool DumpWritten() const { return std::filesystem::exists(m_folder / "dump.txt"); }

    // Must stay before m_folder, which is initialised from it.
    const ScratchFolder m_scratch;
    const std::filesystem::path m_folder = m_scratch.Path();
};

TEST_F(TmuFpga, CapturesBothSignalsAPeriodApart)
{
    for (const char* capture : {"PA", "PB"}) {
        SCOPED_TRACE(capture);
        ASSERT_EQ(Run(capture, "time-calculation.json"), 0);
        const std::vector<std::uint64_t> stamps = Records();
        ASSERT_EQ(stamps.size(), 100u);
        for (std::size_t i = 1; i < stamps.size(); ++i) {
            // The low 16 bits of a stamp are its fraction, so a step of 65536000000 counts is
            // 1000000.0.
            const double step = double(stamps[i] - stamps[i - 1]) / 65536.0;
            EXPECT_NEAR(step, 1000000.0, 0.2) << i;
        }
        EXPECT_NE(Read("stderr.txt").find("capture is electrical; its samples come from the bench file"),
                  std::string::npos);
    }
}

TEST_F(TmuFpga, DifferencesAreZeroExtended32BitCounts)
{
    ASSERT_EQ(Run("TDIFF", "time-calculation.json"), 0);
    for (const std::uint64_t difference : Records()) {
        // The upper half must be zero even for a negative difference, so the sign is only
        // recovered by the cast to 32 bits. A count of 131072 then reads as 2.0.
        EXPECT_EQ(difference >> 32, 0u);
        EXPECT_NEAR(double(static_cast<std::int32_t>(difference)) / 65536.0, 2.0, 0.2);
    }
    ASSERT_EQ(Run("TDIFF", "time_calc.capture.large_offset.json"), 0);
    for (const std::uint64_t difference : Records())
        EXPECT_NEAR(double(static_cast<std::int32_t>(difference)) / 65536.0, 20.0, 0.2);
}

// The stand-in reads its member and the faults along the chain of bases; another model's fault leaves
// the capture as it is.
TEST_F(TmuFpga, TheCaptureComesFromTheBaseAndOnlyItsOwnFaultsChangeIt)
{
    for (const char* capture : {"PA", "PB", "TDIFF"}) {
        SCOPED_TRACE(capture);
        ASSERT_EQ(Run(capture, "time-sync.json"), 0);
        // Kept as values, because the next run writes to the same dump.txt.
        const std::vector<std::uint64_t> conforming = Records();
        ASSERT_EQ(conforming.size(), 100u);
        ASSERT_EQ(Run(capture, "router.tmu.post_taken_early.json"), 0);
        EXPECT_EQ(Records(), conforming);
    }
}

// None of these runs may write a dump, so the single check at the end covers them all. The planted
// missing dump still exits 0, so the status alone does not tell a caller that the file is there.
TEST_F(TmuFpga, ExitStatusesAndNoFile)
{
    EXPECT_EQ(Run("XX", "time-calculation.json"), 2);
    EXPECT_NE(Read("stderr.txt").find("give one capture, PA, PB or TDIFF, not XX"), std::string::npos);
    EXPECT_EQ(Run("", "time-calculation.json"), 2);
    EXPECT_EQ(Run("PA", nullptr), 1);
    EXPECT_EQ(Run("PA", "logical-layer.json"), 1) << "a bench without the capture";
    EXPECT_NE(Read("stderr.txt").find("has no \"timeCalc\" capture"), std::string::npos);
    EXPECT_EQ(Run("PA", "time_calc.program.fails.json"), 1);
    EXPECT_EQ(Run("PA", "time_calc.dump.missing.json"), 0);
    EXPECT_FALSE(DumpWritten());
}

} // namespace
