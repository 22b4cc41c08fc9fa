// The API's functions and the methods of an analyzer instance: units, versions, recording,
// the exerciser's generation.
#include "analyzer/internal/AnalyzerEngine.h"

#include <algorithm>

#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/fabric/Fabric.h"

namespace
{
constexpr std::string_view kKeepRecordingOptions = "DO_NOT_CHANGE_RECORDING_OPTIONS";

// What GetVersion is asked for.
enum VersionKind : std::int64_t { kSoftware = 0, kBusEngine = 1, kFirmware = 2, kSoftwareBuild = 102 };
// The version the outdated-software fault reports: 9.50.
constexpr std::uint32_t kOutdatedSoftware = 0x0950;

// The analyzer software's restart modes.
constexpr std::int64_t kModeUsb4 = 2;
constexpr std::int64_t kModeOther = 4;

// A generation's link actions go to the fabric's link of the router the exerciser plays.
class ExerciserLinkTarget : public LinkActionTarget
{
public:
    ExerciserLinkTarget(fabric::Fabric& fabric, fabric::Route exerciser, std::uint64_t program)
        : m_fabric(fabric), m_exerciser(exerciser), m_program(program)
    {
    }
    void schedule(std::vector<fabric::TimedLinkAction> actions) override
    {
        m_fabric.scheduleLinkActions(m_program, m_exerciser, std::move(actions));
    }
    void hasten(Clock::duration by) override { m_fabric.hastenLinkActions(m_program, by); }
    void drop() override { m_fabric.dropLinkActions(m_program, m_exerciser); }

private:
    fabric::Fabric& m_fabric;
    const fabric::Route m_exerciser;
    const std::uint64_t m_program;
};

bool Usb4ModeAsked(std::int64_t mode)
{
    if (mode != kModeUsb4 && mode != kModeOther)
        throw AnalyzerError("unknown restart mode " + std::to_string(mode));
    return mode == kModeUsb4;
}
} // namespace

void AnalyzerEngine::createInstance(Call& call) { call.result(std::to_string(add(call.connection, AnalyzerObject{}))); }

void AnalyzerEngine::cleanup(Call& call) { release(call.connection); }

void AnalyzerEngine::getVersion(Call& call)
{
    const auto& analyzer = call.object<AnalyzerObject>();
    std::uint64_t version = 0;
    switch (call.number(0)) {
    case kSoftware:
        version = faultOn(analyzerfaults::kOutdatedVersion) ? kOutdatedSoftware : m_setup.softwareVersion;
        break;
    case kBusEngine:
        version = analyzer.unit ? boundUnit(analyzer).busEngineVersion : 0;
        break;
    case kFirmware:
        // No unit answers: firmware 0.
        version = analyzer.unit ? boundUnit(analyzer).firmwareVersion : 0;
        break;
    case kSoftwareBuild:
        version = m_setup.softwareBuild;
        break;
    default:
        throw AnalyzerError("unknown version kind " + call.text(0));
    }
    call.result(std::to_string(version));
}

void AnalyzerEngine::getConnectedAnalyzersSN(Call& call)
{
    std::string serials;
    for (const AnalyzerUnit& unit : m_setup.units)
        serials += (serials.empty() ? "" : " ") + std::to_string(unit.serial);
    call.result(serials);
}

void AnalyzerEngine::bindUnit(Call& call)
{
    const std::uint64_t serial = call.unsignedNumber(0);
    const auto unit = std::find_if(m_setup.units.begin(), m_setup.units.end(),
                                   [serial](const AnalyzerUnit& u) { return (u.serial & 0xFFFF) == serial; });
    if (unit == m_setup.units.end())
        throw AnalyzerError("no analyzer unit has the serial number " + call.text(0));
    const auto index = static_cast<std::size_t>(unit - m_setup.units.begin());
    const auto bound = m_bindings.find(index);
    if (bound != m_bindings.end() && bound->second != call.request.id)
        throw AnalyzerError("the analyzer unit " + call.text(0) + " is bound to another analyzer object");
    auto& analyzer = call.object<AnalyzerObject>();
    if (analyzer.unit)
        m_bindings.erase(*analyzer.unit);
    analyzer.unit = index;
    m_bindings[index] = call.request.id;
}

void AnalyzerEngine::getHardwareInfo(Call& call)
{
    call.result(std::to_string(boundUnit(call.object<AnalyzerObject>()).hardwareCode));
}

void AnalyzerEngine::restartAnalyzer(Call& call)
{
    const std::size_t unit = unitIndex(call.object<AnalyzerObject>());
    m_usb4Mode[unit] = Usb4ModeAsked(call.number(0));
}

void AnalyzerEngine::isRestartRequired(Call& call)
{
    const std::size_t unit = unitIndex(call.object<AnalyzerObject>());
    const bool required = m_usb4Mode[unit] != Usb4ModeAsked(call.number(0));
    call.returned({{1, required ? "1" : "0"}});
}

void AnalyzerEngine::setInformationString(Call& call)
{
    if (call.text(0) != m_setup.informationKey)
        throw AnalyzerError("the information string is not accepted");
    call.object<AnalyzerObject>().exerciserEnabled = call.number(1) != 0;
    call.result("0");
}

void AnalyzerEngine::applyRecordingOptions(Call& call)
{
    auto& analyzer = call.object<AnalyzerObject>();
    unitIndex(analyzer);
    analyzer.recordingOptions = readRecordingOptions(call.text(0));
}

void AnalyzerEngine::getRecordingOptions(Call& call)
{
    const auto& analyzer = call.object<AnalyzerObject>();
    call.result(std::to_string(add(call.connection, RecordingOptionsObject{analyzer.recordingOptions})));
}

void AnalyzerEngine::startRecording(Call& call)
{
    auto& analyzer = call.object<AnalyzerObject>();
    unitIndex(analyzer);
    if (call.text(0) != kKeepRecordingOptions)
        analyzer.recordingOptions = readRecordingOptions(call.text(0));
    // Starting again discards what was recorded so far, as the software does.
    analyzer.recordingOrigin = sharedRecordingOrigin(analyzer);
    analyzer.recording = true;
    catchUpLinks();
    followRecording();
    analyzer.recordingFrom = events().mark();
    analyzer.stopped.reset();
}

void AnalyzerEngine::stopRecording(Call& call)
{
    auto& analyzer = call.object<AnalyzerObject>();
    if (!analyzer.recording)
        return;
    analyzer.recording = false;
    // Aborting the upload drops what was recorded.
    if (call.number(0) == 0) {
        catchUpLinks();
        analyzer.stopped = recorded(analyzer);
    }
    followRecording();
}

void AnalyzerEngine::stopRecordingAndWaitForTrace(Call& call)
{
    auto& analyzer = call.object<AnalyzerObject>();
    if (analyzer.recording) {
        analyzer.recording = false;
        catchUpLinks();
        analyzer.stopped = recorded(analyzer);
        followRecording();
    }
    if (!analyzer.stopped)
        throw AnalyzerError("there is no recording to make a trace of");
    TraceContent content = std::move(*analyzer.stopped);
    analyzer.stopped.reset();
    call.result(
        std::to_string(newTrace(call.connection, "Trace" + std::to_string(m_nextTraceNumber++), std::move(content))));
}

// One call unplugs the link the unit sits in and plugs it in again once the bench's unplug time
// has passed, as a real unplug and replug would.
void AnalyzerEngine::usbUnplugPlug(Call& call)
{
    const AnalyzerUnit& unit = boundUnit(call.object<AnalyzerObject>());
    const std::string who = "analyzer unit " + std::to_string(unit.serial);
    if (m_setup.link.empty()) {
        // The fabric's link marked for the analyzer, which logs it with its port; with no such
        // link the events name the unit alone.
        for (fabric::Fabric* fabric : m_bench.models<fabric::Fabric>())
            if (fabric->unplugPlug(std::nullopt, who, m_setup.unplugTime))
                return;
        events().plug(m_source, 0, false, who + " unplugged the link");
        events().plug(m_source, 0, true, who + " plugged the link again");
        return;
    }
    fabric::Route route;
    for (const std::uint8_t level : m_setup.link)
        route = route.child(level);
    fabric::Fabric* fabric = m_bench.find<fabric::Fabric>();
    if (fabric == nullptr || !fabric->hasRouter(route))
        throw AnalyzerError("the link of " + route.text() + " that the analyzer sits in is not on this bench");
    fabric->unplugPlug(route, who, m_setup.unplugTime);
}

void AnalyzerEngine::startGeneration(Call& call)
{
    auto& analyzer = call.object<AnalyzerObject>();
    unitIndex(analyzer);
    if (!analyzer.exerciserEnabled)
        throw AnalyzerError("the exerciser function is switched off");
    const std::string program = call.text(0);
    // The program follows its include files as they are when it starts; the trace shows what it read.
    const IncludeReader include = [&](std::string_view name) {
        const std::string path = IncludedPath(program, name);
        ExerciserSettings settings = ParseIncludeFile(m_files.read(path), path);
        std::string read;
        for (const auto& [setting, value] : settings)
            read += " " + setting + " = " + value + ";";
        events().note(m_source, "the exerciser reads " + path + ":" + read);
        return settings;
    };
    std::vector<ProgramStep> steps = ParseExerciserProgram(m_files.read(program), include);
    std::unique_ptr<LinkActionTarget> target;
    if (const ProgramStep* action = FirstLinkAction(steps))
        target = exerciserLink(static_cast<unsigned>(action->value));
    analyzer.generation.start(std::move(steps), std::move(target));
}

std::unique_ptr<LinkActionTarget> AnalyzerEngine::exerciserLink(unsigned line)
{
    if (m_setup.exerciser.empty())
        throw AnalyzerError(ProgramLineText(line) +
                            ": a link action needs the router the exerciser plays, which the bench names nowhere "
                            "(\"analyzer\": \"exerciser\")");
    fabric::Route route;
    for (const std::uint8_t level : m_setup.exerciser)
        route = route.child(level);
    for (fabric::Fabric* fabric : m_bench.models<fabric::Fabric>())
        if (fabric->hasRouter(route))
            return std::make_unique<ExerciserLinkTarget>(*fabric, route, m_nextProgram++);
    throw AnalyzerError(ProgramLineText(line) + ": the router the exerciser plays, at " + route.text() +
                        ", is not on this bench");
}

void AnalyzerEngine::catchUpLinks() const
{
    for (fabric::Fabric* fabric : m_bench.models<fabric::Fabric>()) {
        fabric->catchUp();
        fabric->recordHeldTraffic();
    }
}

void AnalyzerEngine::stopGeneration(Call& call) { call.object<AnalyzerObject>().generation.stop(); }

void AnalyzerEngine::resumeGeneration(Call& call) { call.object<AnalyzerObject>().generation.resume(); }

void AnalyzerEngine::waitForGenerationIdle(Call& call)
{
    const auto outcome = call.object<AnalyzerObject>().generation.waitForIdle(call.number(0));
    call.returned({{1, std::to_string(outcome.spentMs)}, {2, outcome.done ? "1" : "0"}});
}

void AnalyzerEngine::waitForGenerationPauseTag(Call& call)
{
    const auto outcome = call.object<AnalyzerObject>().generation.waitForPauseTag(call.number(0));
    call.returned(
        {{1, std::to_string(outcome.spentMs)}, {2, std::to_string(outcome.tag)}, {3, outcome.done ? "1" : "0"}});
}
