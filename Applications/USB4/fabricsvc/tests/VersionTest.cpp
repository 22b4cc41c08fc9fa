/*
 * Checks that libfabricsvc.so carries version 1, 8, 1, 0.
 */
#include "LibraryExports.h"

TEST(FabricsvcVersion, ExportsOneEightOneZero)
{
    benchtest::ExpectVersion("libfabricsvc.so", 1, 8, 1, 0);
}
