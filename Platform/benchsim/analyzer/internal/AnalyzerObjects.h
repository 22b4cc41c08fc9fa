#pragma once
// The objects the analyzer software hands out ids for.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/ExerciserProgram.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "groundwork/Clock.h"

// Recording options: option number to value.
using RecordingOptions = std::map<std::int64_t, std::int64_t>;

// An analyzer instance: bound to one unit, recording and generating on it.
struct AnalyzerObject {
    std::optional<std::size_t> unit;
    RecordingOptions recordingOptions;
    bool recording = false;
    // The event log's mark where the recording started, and time zero of its time stamps.
    std::uint64_t recordingFrom = 0;
    Clock::time_point recordingOrigin{};
    // The recording stopped last, until a trace is made of it.
    std::optional<TraceContent> stopped;
    Generation generation;
    // Switched by SetInformationString; software too old for that call always has it on.
    bool exerciserEnabled = true;
};

// A trace's content never changes once made: its script engines share it rather than copy it.
struct TraceObject {
    std::string name;
    std::shared_ptr<const TraceContent> content;
    Clock::time_point decodedAt;
    std::string complianceVersion;
};

struct RecordingOptionsObject {
    RecordingOptions options;
};

struct ScriptEngineObject {
    std::string script;
    std::shared_ptr<const TraceContent> trace;
    ScriptVariables variables;
};

using AnalyzerSoftwareObject = std::variant<AnalyzerObject, TraceObject, RecordingOptionsObject, ScriptEngineObject>;
