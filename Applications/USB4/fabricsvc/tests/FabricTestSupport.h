#pragma once
// Shared pieces of the fabricsvc tests: an application state whose logger keeps
// every entry, the text of what a call throws, and byte helpers.

#include "groundwork/TestStatus.h"
#include "groundwork/ZelException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LoggedLine
{
    TEST_STATUS status;
    std::string text;
};

namespace conformtest {
struct AppStateHarness;
}

// Fixture of the tests that log.
class LoggingTest : public ::testing::Test
{
protected:
    LoggingTest();
    ~LoggingTest() override;

    std::vector<LoggedLine> const& Lines() const;
    void ClearLines();

private:
    std::unique_ptr<conformtest::AppStateHarness> m_harness;
};

// The message f throws, or "" when it throws nothing.
template <typename F>
std::string ThrownText(F&& f)
{
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return {};
}

// The bytes of a traffic object's image.
template <typename Object>
std::vector<std::uint8_t> ImageOf(Object const& object)
{
    std::vector<std::uint8_t> bytes(object.ObjectLength());
    object.ToBuffer(bytes.data());
    return bytes;
}
