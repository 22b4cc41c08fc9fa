#pragma once
// Shared pieces of the buskit tests: a real application state whose logger
// keeps every entry, and helpers for thrown errors.
#include "CapturedAppState.h"
#include "conformkit/state/AppState.h"
#include "groundwork/ZelException.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using LogEntry = benchtest::CapturedEntry;

// Fixture of every test that needs the application state.
class BuskitTest : public ::testing::Test {
protected:
    BuskitTest();
    ~BuskitTest() override;

    // Entries written, print-only ones left out.
    std::vector<LogEntry> Entries() const;
    // Print-only output, line ends included.
    std::string PrintedText() const;
    void ClearEntries();
    unsigned RangeNotValidNotices() const;
    void SetSetting(const char* name, const char* value);
    void SetVerbosity(ELogLevel level);

private:
    benchtest::CapturedAppState m_state;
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
