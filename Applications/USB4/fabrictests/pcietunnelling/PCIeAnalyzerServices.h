#pragma once
// The one object through which a chapter 11 test drives the protocol analyzer:
// recording, traces under a name (with a warning when one is suspiciously
// small), release, and verification scripts run with named parameters whose
// "assertMessage" becomes a logged requirement failure. Always the primary
// analyzer; the test owns it for its whole run and lends plain pointers.
#include "fabrictests/procedures/TestAnalyzer.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <variant>
#include <vector>

// The type of a script parameter, numbered as COM variants are.
enum EComVariantType : std::uint16_t
{
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
};

using ScriptParameterValue = std::variant<int, CSafeString, bool>;

class PCIeAnalyzerServices
{
public:
    PCIeAnalyzerServices();
    // Releases the analyzer when it was started, with user aborts paused.
    ~PCIeAnalyzerServices();
    PCIeAnalyzerServices(const PCIeAnalyzerServices&) = delete;
    PCIeAnalyzerServices& operator=(const PCIeAnalyzerServices&) = delete;

    // `initialize`: only for the first start of a test.
    void startAnalyzer(const CSafeString& recordingFile, bool initialize);
    void stopAnalyzer();
    // True when a trace was obtained.
    bool stopAnalyzerAndInitTrace(const CSafeString& traceName);
    void releaseAnalyzer();
    // The script's verdict on the current trace; false when it cannot run. The
    // three vectors run in parallel; a shorter types or values vector throws
    // std::out_of_range, a value of the wrong alternative std::bad_variant_access.
    bool runTest(const sv_wrapper& scriptName, std::vector<CSafeString> names, std::vector<EComVariantType> types,
                 std::vector<ScriptParameterValue> values);

    TestAnalyzer& analyzer() { return m_analyzer; }
    bool analyzerStarted() const { return m_analyzerStarted; }

private:
    TestAnalyzer m_analyzer;
    bool m_analyzerStarted = false;
};
