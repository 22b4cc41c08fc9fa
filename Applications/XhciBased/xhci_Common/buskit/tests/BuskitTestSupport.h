#pragma once
// Shared pieces of the buskit tests.
#include "TestStatus.h"
#include "ZelException.h"

#include <gtest/gtest.h>

#include <string>

// Fixture of every test that walks descriptors.
class BuskitTest : public ::testing::Test {
protected:
    unsigned RangeNotValidNotices() const { return 0; }
};

// The message of what f throws, or "" when it throws nothing.
template <typename F>
std::string ThrownText(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The status of the ZelException f throws, or 0.
template <typename F>
TEST_STATUS ThrownStatus(F&& f)
{
    try {
        f();
    } catch (const ZelException& e) {
        return e.Status();
    }
    return 0;
}
