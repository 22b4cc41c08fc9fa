#pragma once
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace benchtest {

// Keeps the name of the test running now in a file, so that a run ended for taking too long can
// say which test it was in.
class RunningTestFile : public ::testing::EmptyTestEventListener
{
public:
    explicit RunningTestFile(std::string path) : m_Path(std::move(path)) {}
    void OnTestStart(::testing::TestInfo const& test) override;
    void OnTestProgramEnd(::testing::UnitTest const&) override;

private:
    void Write(std::string const& text) const;
    std::string m_Path;
};

// Appends a RunningTestFile for the file BENCH_RUNNING_TEST_FILE names, when it names one.
void RecordRunningTestWhereAsked();

} // namespace benchtest
