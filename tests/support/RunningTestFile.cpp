#include "RunningTestFile.h"

#include <cstdlib>
#include <fstream>
#include <memory>

namespace benchtest {

void RunningTestFile::OnTestStart(::testing::TestInfo const& test)
{
    Write(std::string(test.test_suite_name()) + "." + test.name());
}

void RunningTestFile::OnTestProgramEnd(::testing::UnitTest const&)
{
    Write("the end of the program, after its last test");
}

void RunningTestFile::Write(std::string const& text) const
{
    std::ofstream(m_Path, std::ios::trunc) << text << '\n';
}

void RecordRunningTestWhereAsked()
{
    char const* path = std::getenv("BENCH_RUNNING_TEST_FILE");
    if (path == nullptr || *path == '\0')
        return;
    // GoogleTest owns its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<RunningTestFile>(path).release());
}

} // namespace benchtest
