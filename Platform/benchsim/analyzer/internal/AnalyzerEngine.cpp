#include "analyzer/internal/AnalyzerEngine.h"

#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Route.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace
{
std::string_view AnalyzerEngineTrimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::int64_t OptionNumber(std::string_view text, bool& good)
{
    text = AnalyzerEngineTrimmed(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    good = good && !text.empty() && error == std::errc() && end == text.data() + text.size();
    return value;
}

// The analyzer computer is set up for the program that runs the tests: the version file names it
// ("{app}", its "-app"), and the exerciser's include files lie in a folder named after its
// settings ("{settings}": the application followed by MP_EXPLICIT). Without an application (a
// test's own bench, the benchsim program) the text stays as written.
void Substitute(std::string& text, std::string_view placeholder, const std::string& value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

std::string ForRunningProgram(std::string text)
{
    if (!CAppState::AppStateSet() || !CAppState::AppSettings())
        return text;
    Substitute(text, "{app}", CAppState::AppSettings()->AppName().std_string());
    Substitute(text, "{settings}", CAppState::AppSettings()->GetAppSettingsParent().std_string());
    return text;
}

// What an analyzer in one link records: what was sent on that link, by one of its ends. The host's
// own traffic (its rings, its register accesses), the operator's prompts and the bench's notes are
// on no link.
bool RecordedOnLink(const BenchEvent& event, std::uint64_t link)
{
    return event.link == link && (event.kind == BenchEventKind::Packet || event.kind == BenchEventKind::Signal);
}

fabric::Route RouteOf(const std::vector<std::uint8_t>& levels)
{
    fabric::Route route;
    for (const std::uint8_t level : levels)
        route = route.child(level);
    return route;
}
} // namespace

AnalyzerEngine::AnalyzerEngine(AnalyzerSetup setup, std::filesystem::path storeRoot, Bench& bench,
                               const char* source)
    : m_setup(std::move(setup)), m_files(std::move(storeRoot)), m_scripts(m_setup.scriptVerdicts, bench.source()), m_bench(bench),
      m_source(source)
{
    for (const AnalyzerUnit& unit : m_setup.units)
        m_usb4Mode.push_back(unit.usb4Mode);
}

// Written at the first look of a client or a caller, not with the bench: a bench that no run talks
// to (a check of the bench files) costs no disk at all.
void AnalyzerEngine::installFiles()
{
    std::call_once(m_filesInstalled, [this] {
        for (const auto& [path, contents] : m_setup.files)
            m_files.write(ForRunningProgram(path), ForRunningProgram(contents));
    });
}

bool AnalyzerEngine::faultOn(const FaultSwitch& fault) const { return m_bench.faults().isOn(fault); }

EventLog& AnalyzerEngine::events() const { return m_bench.events(); }

TraceContent AnalyzerEngine::recorded(const AnalyzerObject& analyzer) const
{
    catchUpLinks();
    TraceContent trace;
    trace.origin = analyzer.recordingOrigin;
    const std::optional<std::uint64_t> link = analyzer.unit ? recordedLink(*analyzer.unit) : std::optional<std::uint64_t>{};
    if (link)
        trace.events = InTimeOrder(events().select(
            [id = *link](const BenchEvent& event) { return RecordedOnLink(event, id); }, analyzer.recordingFrom));
    return trace;
}

// Where the operator cabled the unit: its own "link"; else the cable the analyzer's unplug-plug
// pulls, the link of the router the exerciser plays, the link the fabric marks for the analyzer or
// its first link. An operator who cables a unit on an idle port puts it in no link, wherever the
// bench or a prompt says.
std::optional<std::uint64_t> AnalyzerEngine::recordedLink(std::size_t index) const
{
    const FaultSwitch* const idlePort[] = {&analyzerfaults::kPrimaryOnIdlePort, &analyzerfaults::kSecondaryOnIdlePort};
    if (index < std::size(idlePort) && faultOn(*idlePort[index]))
        return std::nullopt;
    {
        std::lock_guard lock(m_cablingMutex);
        if (const auto moved = m_cabled.find(index); moved != m_cabled.end())
            return moved->second;
    }
    const AnalyzerUnit& unit = m_setup.units[index];
    for (const std::vector<std::uint8_t>* levels : {&unit.link, &m_setup.link, &m_setup.exerciser})
        if (!levels->empty())
            return RouteOf(*levels).value();
    for (const fabric::Fabric* fabric : m_bench.models<fabric::Fabric>())
        if (const std::optional<fabric::Route> link = fabric->analyzerLink())
            return link->value();
    return std::nullopt;
}

void AnalyzerEngine::cable(std::optional<std::uint32_t> serial, std::uint64_t link)
{
    std::lock_guard lock(m_cablingMutex);
    bool found = false;
    for (std::size_t unit = 0; unit < m_setup.units.size(); ++unit)
        if (!serial || m_setup.units[unit].serial == *serial) {
            m_cabled[unit] = link;
            found = true;
        }
    if (!found)
        throw AnalyzerError("no analyzer unit has the serial number " + std::to_string(serial.value_or(0)));
}

// Units recording together keep one time base (their recordings are synchronised): a unit that
// starts while another records takes that one's time zero.
Clock::time_point AnalyzerEngine::sharedRecordingOrigin(const AnalyzerObject& starting) const
{
    for (const auto& [id, entry] : m_objects)
        if (const auto* other = std::get_if<AnalyzerObject>(&entry.object); other && other != &starting && other->recording)
            return other->recordingOrigin;
    return Clock::now();
}

std::uint64_t AnalyzerEngine::add(std::uint64_t owner, AnalyzerSoftwareObject object)
{
    const std::uint64_t id = m_nextId++;
    m_objects.emplace(id, Entry{owner, std::move(object)});
    return id;
}

void AnalyzerEngine::remove(std::uint64_t id)
{
    // An exerciser that goes away generates nothing more.
    if (const auto found = m_objects.find(id); found != m_objects.end())
        if (auto* analyzer = std::get_if<AnalyzerObject>(&found->second.object))
            analyzer->generation.stop();
    std::erase_if(m_bindings, [id](const auto& binding) { return binding.second == id; });
    m_objects.erase(id);
    followRecording();
}

void AnalyzerEngine::followRecording() const
{
    const bool recording = std::any_of(m_objects.begin(), m_objects.end(), [](const auto& entry) {
        const auto* analyzer = std::get_if<AnalyzerObject>(&entry.second.object);
        return analyzer != nullptr && analyzer->recording;
    });
    for (fabric::Fabric* fabric : m_bench.models<fabric::Fabric>())
        fabric->analyzerRecording(recording, m_setup.linkTrafficPerMs);
}

void AnalyzerEngine::release(std::uint64_t connection)
{
    std::vector<std::uint64_t> owned;
    for (const auto& [id, entry] : m_objects)
        if (entry.owner == connection)
            owned.push_back(id);
    for (const std::uint64_t id : owned)
        remove(id);
    m_files.closeAll(connection);
}

std::size_t AnalyzerEngine::unitIndex(const AnalyzerObject& analyzer) const
{
    if (!analyzer.unit)
        throw AnalyzerError("no analyzer unit is bound to this analyzer object");
    return *analyzer.unit;
}

const AnalyzerUnit& AnalyzerEngine::boundUnit(const AnalyzerObject& analyzer) const
{
    return m_setup.units[unitIndex(analyzer)];
}

std::uint64_t AnalyzerEngine::newTrace(std::uint64_t owner, std::string name, TraceContent content)
{
    return add(owner, TraceObject{std::move(name), std::make_shared<const TraceContent>(std::move(content)), Clock::now() + m_setup.decodeTime, {}});
}

// The model's recording-options files: one "<option>=<value>" a line, '#' comment lines.
RecordingOptions AnalyzerEngine::readRecordingOptions(const std::string& path) const
{
    const std::string text = m_files.read(path);
    RecordingOptions options;
    std::size_t start = 0;
    unsigned line = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view setting = AnalyzerEngineTrimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++line;
        if (setting.empty() || setting.front() == '#')
            continue;
        const std::size_t equals = setting.find('=');
        bool good = equals != std::string_view::npos;
        const std::int64_t option = OptionNumber(setting.substr(0, equals), good);
        const std::int64_t value = good ? OptionNumber(setting.substr(equals + 1), good) : 0;
        if (!good)
            throw AnalyzerError(path + " line " + std::to_string(line) + " is not an option setting: " +
                                std::string(setting));
        options[option] = value;
    }
    return options;
}
