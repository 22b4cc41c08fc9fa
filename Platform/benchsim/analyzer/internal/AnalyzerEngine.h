#pragma once
// The analyzer software's objects and the handlers of its methods, one request at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "analyzer/internal/AnalyzerObjects.h"
#include "analyzer/internal/AnalyzerRequest.h"

// What a call answers: its result text and, for calls with returned parameters, the value of
// every parameter by position.
struct AnalyzerReply {
    std::optional<std::string> result;
    std::vector<std::string> returned;
};

class AnalyzerEngine
{
public:
    // source: the model's name in the bench's event log.
    AnalyzerEngine(AnalyzerSetup setup, std::filesystem::path storeRoot, Bench& bench, const char* source);

    // Throws AnalyzerError for whatever the software refuses.
    AnalyzerReply call(std::uint64_t connection, const AnalyzerRequest& request);
    void release(std::uint64_t connection);
    // The files the setup gives the analyzer computer are on its disk (once; the first call does it).
    void installFiles();

    bool faultOn(const FaultSwitch& fault) const;
    // The operator cables the unit of `serial` (every unit when none is named) into the link of the
    // device router at `link` (its route value). Throws AnalyzerError for a serial no unit has.
    void cable(std::optional<std::uint32_t> serial, std::uint64_t link);
    EventLog& events() const;
    const char* source() const noexcept { return m_source; }

    // One call being answered: its request, its target and its reply.
    struct Call {
        std::uint64_t connection;
        const AnalyzerRequest& request;
        AnalyzerSoftwareObject* target;
        AnalyzerReply reply;

        template <typename Object>
        Object& object()
        {
            return std::get<Object>(*target);
        }
        const std::string& text(std::size_t position) const { return request.parameters[position].value; }
        std::int64_t number(std::size_t position) const { return SignedValue(request, position); }
        std::uint64_t unsignedNumber(std::size_t position) const { return UnsignedValue(request, position); }
        void result(std::string text) { reply.result = std::move(text); }
        // Every parameter comes back; the in-out ones carry what the call gives them.
        void returned(std::map<std::size_t, std::string> values);
    };
    using Handler = void (AnalyzerEngine::*)(Call&);

    // API functions.
    void createInstance(Call& call);
    void cleanup(Call& call);
    // Analyzer instance: units, versions, recording, exerciser.
    void getVersion(Call& call);
    void openFile(Call& call);
    void startRecording(Call& call);
    void stopRecording(Call& call);
    void stopRecordingAndWaitForTrace(Call& call);
    void setInformationString(Call& call);
    void getRecordingOptions(Call& call);
    void usbUnplugPlug(Call& call);
    void bindUnit(Call& call);
    void getHardwareInfo(Call& call);
    void applyRecordingOptions(Call& call);
    void startGeneration(Call& call);
    void stopGeneration(Call& call);
    void resumeGeneration(Call& call);
    void waitForGenerationIdle(Call& call);
    void waitForGenerationPauseTag(Call& call);
    void getConnectedAnalyzersSN(Call& call);
    void restartAnalyzer(Call& call);
    void isRestartRequired(Call& call);
    // User files on the analyzer computer.
    void openUserFile(Call& call);
    void closeUserFile(Call& call);
    void readUserFile(Call& call);
    void writeUserFile(Call& call);
    void seekUserFile(Call& call);
    void getUserFileSize(Call& call);
    void createUserFolder(Call& call);
    // Trace.
    void addComplianceVersion(Call& call);
    void getName(Call& call);
    void getVScriptEngine(Call& call);
    void getPacketsCount(Call& call);
    void saveAs(Call& call);
    void isLevelDecodeFinished(Call& call);
    void exportTunneledTraffic(Call& call);
    // Recording options.
    void loadRecordingOptions(Call& call);
    void saveRecordingOptions(Call& call);
    void changeRecordingOption(Call& call);
    // Script engine.
    void runScript(Call& call);
    void stopScript(Call& call);
    void getScriptVar(Call& call);
    void setScriptVar(Call& call);

private:
    struct Entry {
        std::uint64_t owner;
        AnalyzerSoftwareObject object;
    };

    std::uint64_t add(std::uint64_t owner, AnalyzerSoftwareObject object);
    void remove(std::uint64_t id);
    const AnalyzerUnit& boundUnit(const AnalyzerObject& analyzer) const;
    Clock::time_point sharedRecordingOrigin(const AnalyzerObject& starting) const;
    std::size_t unitIndex(const AnalyzerObject& analyzer) const;
    std::uint64_t newTrace(std::uint64_t owner, std::string name, TraceContent content);
    RecordingOptions readRecordingOptions(const std::string& path) const;
    // What the analyzer saw from the recording's start to now: the records of its unit's link.
    TraceContent recorded(const AnalyzerObject& analyzer) const;
    // The link a unit records, as the route value of the link's device router; nothing when the
    // bench cables it into none.
    std::optional<std::uint64_t> recordedLink(std::size_t unit) const;
    // What fell due on the links, and the DP main paths' traffic up to now, show in the event log
    // before a recording starts or is cut.
    void catchUpLinks() const;
    // The fabrics learn whether any analyzer records (their periodic credit records go only then).
    void followRecording() const;
    // Where a program's link actions go; `line` names its first in the refusal.
    std::unique_ptr<LinkActionTarget> exerciserLink(unsigned line);

    AnalyzerSetup m_setup;
    RemoteFileStore m_files;
    std::once_flag m_filesInstalled;
    VerificationScripts m_scripts;
    Bench& m_bench;
    const char* m_source;
    std::map<std::uint64_t, Entry> m_objects;
    // Which analyzer object each bound unit serves.
    std::map<std::size_t, std::uint64_t> m_bindings;
    // The units' operating modes, which restarts change.
    std::vector<bool> m_usb4Mode;
    std::uint64_t m_nextId = 1;
    // Where the operator moved units since the bench was made, by unit; the operator's thread writes it.
    mutable std::mutex m_cablingMutex;
    std::map<std::size_t, std::uint64_t> m_cabled;
    // Names each exerciser program run to the fabric, which keeps its pending link actions.
    std::uint64_t m_nextProgram = 1;
    unsigned m_nextTraceNumber = 1;
};
