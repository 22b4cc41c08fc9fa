#pragma once
// The steps the chapter-5 analyzer tests share: their arguments, the analyzer
// recording the link under test (usage 0 only), the router under test reset,
// enumerated and brought to its fastest x2 link, and the background check of
// the trace at the end.
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"
#include "tracelink/common/AnalyzerTypes.h"

#include <cstdint>

class TestAnalyzer;

struct TransportAnalyzerRun
{
    TestAnalyzer& analyzer;
    SETUP_TYPE setup;
    AnalyzerUsageType usage;
    const char* shortName;
    CSafeString rut;
    CSafeString partner;
};

// Runs the steps in the analyzer frame, the guard stopping the analyzer unless
// usage is 3 and the exerciser with usage 1; the set-up type and usage come
// from the engine's 64-bit words.
bool RunTransportAnalyzerTest(const char* title, const char* shortName, std::uint64_t setupWord,
                              std::uint64_t usageWord, void (*steps)(TransportAnalyzerRun& run));

// With usage 0: "Starting Analyzer..." first when announced, the analyzer's
// initialisation (its failure an abort line) and the recording with these options.
void StartTransportAnalyzer(TransportAnalyzerRun& run, const CSafeString& recordingOptions, bool announce);
// The reset (always as the device set-up does it), enumeration and link
// configuration; clearRings: the receive ring cleared after enumeration too.
void PrepareRouterUnderTest(TransportAnalyzerRun& run, bool clearRings);
// With usage 0: the trace saved and its background check run (not judged here).
void StopTransportAnalyzer(TransportAnalyzerRun& run);
