#include "LibraryExports.h"
#include "tracelink/TracelinkExports.h"

TEST(TracelinkVersion, ExportsOneEightOneZero)
{
    benchtest::ExpectVersion("libtracelink.so", 1, 8, 1, 0);
}

TEST(TracelinkVersion, DoNothingReturnsOneOnEveryCall)
{
    EXPECT_EQ(TracelinkDoNothing(), 1);
    EXPECT_EQ(TracelinkDoNothing(), 1);
}
