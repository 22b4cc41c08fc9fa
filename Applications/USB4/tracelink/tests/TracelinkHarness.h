#pragma once
// A real application state for the analyzer interface's tests, fuzz target and benchmark:
// a logger that keeps its entries instead of showing them, and the settings store.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conformkit/log/LogTypes.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/TestStatus.h"

namespace tracelinktest {

struct LoggedEntry {
    TEST_STATUS status;
    std::string text;
    // None: the status's default format.
    std::optional<CFormatInfo> format;
};

class TracelinkHarness
{
public:
    // keepEntries off: entries are dropped as they come (the benchmark).
    explicit TracelinkHarness(ELogLevel verbosity = Verbose, bool keepEntries = true);
    ~TracelinkHarness();
    TracelinkHarness(const TracelinkHarness&) = delete;
    TracelinkHarness& operator=(const TracelinkHarness&) = delete;

    std::vector<LoggedEntry> Entries() const;
    // Whether an entry contains the text.
    bool Logged(const std::string& text) const;
    // Whether an entry of the status contains the text.
    bool Logged(TEST_STATUS status, const std::string& text) const;
    void Clear();
    // The first entry that contains the text, or none.
    std::optional<LoggedEntry> Find(const std::string& text) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tracelinktest
