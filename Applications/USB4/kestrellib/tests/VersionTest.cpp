#include "LibraryExports.h"

TEST(KestrellibVersion, ExportsOneEightOneZeroAndTheNoOp)
{
    benchtest::ExpectVersion("libkestrellib.so", 1, 8, 1, 0);
    benchtest::ExpectExports("libkestrellib.so", {{"KestrelLibDoNothing", 1}});
}
