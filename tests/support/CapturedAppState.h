#pragma once
// A real application state for library tests: a logger that keeps every entry
// (with its type and format) instead of showing it, the settings store on the
// sandboxed home, and settings a test sets that are removed again afterwards.
#include "conformkit/log/LogTypes.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/TestStatus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace benchtest {

struct CapturedEntry {
    LOG_TYPE type;
    TEST_STATUS status;
    std::string text;
    std::optional<CFormatInfo> format; // none: the status's default format
};

class CapturedAppState {
public:
    // appName: the application the settings store is opened for.
    explicit CapturedAppState(const char* appName);
    ~CapturedAppState();
    CapturedAppState(const CapturedAppState&) = delete;
    CapturedAppState& operator=(const CapturedAppState&) = delete;

    // Every entry written, print-only ones included, in order.
    const std::vector<CapturedEntry>& All() const;
    // Entries written, print-only ones left out.
    std::vector<CapturedEntry> Entries() const;
    // The status of the first entry that contains the text, how many do, and
    // the entries' texts (print-only ones left out in all three).
    std::optional<TEST_STATUS> StatusOf(const std::string& text) const;
    std::size_t Count(const std::string& text) const;
    std::vector<std::string> Lines() const;
    // Print-only output, line ends included.
    std::string PrintedText() const;
    void Clear();
    // A user-scope setting of the application, or one at an absolute settings path.
    void SetSetting(const char* name, const char* value);
    void SetAbsoluteSetting(const char* path, const char* value);
    void SetVerbosity(ELogLevel level);
    // Whether the outputter says it can show output (so that a flush off the
    // main thread goes on to deliver a pending user abort).
    void ShowOutput(bool shown);
    // Called at each refresh of the output a flush forces (where a console shows what is
    // buffered), on the main thread or, off it, while output is shown; none for an empty function.
    void OnForcedRefresh(std::function<void()> refreshed);

private:
    struct Harness;
    std::unique_ptr<Harness> m_Harness;
};

} // namespace benchtest
