#include <gtest/gtest.h>

extern "C" unsigned int GetVersionMajor();

namespace {

TEST(ConformkitVersion, LinksAndReportsItsVersion)
{
    // The test binary links libconformkit first, so the plain name resolves there.
    EXPECT_EQ(GetVersionMajor(), 5u);
}

} // namespace
