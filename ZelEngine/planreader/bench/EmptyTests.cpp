// Empty tests from one value-parameterized test, so it compiles in seconds: ten thousand, or
// as many as BENCH_EMPTY_TESTS says.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int EmptyTestCount()
{
    const char* text = std::getenv("BENCH_EMPTY_TESTS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 10000;
}

} // namespace

class EmptyTest : public ::testing::TestWithParam<int>
{
};

TEST_P(EmptyTest, DoesNothing) {}

INSTANTIATE_TEST_SUITE_P(TenThousand, EmptyTest, ::testing::Range(0, EmptyTestCount()));
