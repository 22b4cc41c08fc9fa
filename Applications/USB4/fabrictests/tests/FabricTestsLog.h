#pragma once
// The application state of the set-up and procedure tests: a logger that
// keeps every entry (seen at every level), a prompt object whose prompts the
// bench's operator answers, and look-ups of what was logged.
#include "CapturedAppState.h"
#include "ThrownText.h"
#include "groundwork/TestStatus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

class LoggedTest : public ::testing::Test
{
protected:
    LoggedTest();
    ~LoggedTest() override;

    // The status of the first entry that contains the text.
    std::optional<TEST_STATUS> StatusOf(const std::string& text) const { return m_State.StatusOf(text); }
    bool Logged(const std::string& text) const { return StatusOf(text).has_value(); }
    // How many entries contain the text.
    std::size_t Count(const std::string& text) const { return m_State.Count(text); }
    std::vector<std::string> Lines() const { return m_State.Lines(); }
    // The entries that failed or aborted the test, a line each: the message of a check.
    std::string Failures() const;

    benchtest::CapturedAppState m_State{"FabricTestsTests"};
};

