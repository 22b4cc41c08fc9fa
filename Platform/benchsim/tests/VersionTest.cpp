#include "LibraryExports.h"

TEST(BenchsimVersion, ExportsOneZeroZeroZero)
{
    benchtest::ExpectVersion("libbenchsim.so", 1, 0, 0, 0);
}
