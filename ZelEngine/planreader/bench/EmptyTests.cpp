// Ten thousand empty tests from one value-parameterized test, so it compiles in seconds.
#include <gtest/gtest.h>

class EmptyTest : public ::testing::TestWithParam<int>
{
};

TEST_P(EmptyTest, DoesNothing) {}

INSTANTIATE_TEST_SUITE_P(TenThousand, EmptyTest, ::testing::Range(0, 10000));
