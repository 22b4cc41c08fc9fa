#include "RunningTestFile.h"
#include "SandboxHome.h"
#include "ShellSignals.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    benchtest::IgnoreWhatTheCallerIgnored();
    benchtest::SandboxHome();
    ::testing::InitGoogleTest(&argc, argv);
    benchtest::RecordRunningTestWhereAsked();
    return RUN_ALL_TESTS();
}
