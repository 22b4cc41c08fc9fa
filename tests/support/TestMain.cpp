#include "RunningTestFile.h"
#include "SandboxHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    benchtest::SandboxHome();
    ::testing::InitGoogleTest(&argc, argv);
    benchtest::RecordRunningTestWhereAsked();
    return RUN_ALL_TESTS();
}
