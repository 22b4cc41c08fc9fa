#include "benchsim/analyzer/ExerciserProgram.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

#include "analyzer/internal/AnalyzerRequest.h"

namespace
{
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool StartsWithWord(std::string_view line, std::string_view word)
{
    if (line.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i])
            return false;
    return line.size() == word.size() || std::isspace(static_cast<unsigned char>(line[word.size()]));
}


// A number, or the name of a setting that holds one.
std::int64_t Number(std::string_view text, unsigned line, const ExerciserSettings& settings)
{
    text = Trimmed(text);
    if (const auto setting = settings.find(std::string(text)); setting != settings.end())
        text = setting->second;
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tags and times are 32-bit numbers of the analyzer software.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > INT32_MAX)
        throw AnalyzerError(ProgramLineText(line) + ": not a number: " + std::string(text));
    return value;
}

// "<name> = <value>" with both trimmed; false when there is no '=' or no name.
bool Assignment(std::string_view text, std::string& name, std::string& value)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    name = std::string(Trimmed(text.substr(0, equals)));
    value = std::string(Trimmed(text.substr(equals + 1)));
    return !name.empty() && name.find_first_of(" \t") == std::string::npos;
}

std::string_view Unquoted(std::string_view text)
{
    text = Trimmed(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// The words of a text, split at blanks.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    while (!(text = Trimmed(text)).empty()) {
        std::size_t end = 0;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// "Link <action> <arguments>", checked as its action's kind reads them; an argument that names
// a setting stands for its value.
ProgramStep LinkActionStep(std::string_view line, unsigned number, const ExerciserSettings& settings)
{
    std::vector<std::string_view> words = Words(line.substr(4));
    if (words.empty())
        throw AnalyzerError(ProgramLineText(number) + ": a Link line names no link action");
    const fabric::LinkActionKind* kind = fabric::LinkActionKind::Find(words.front());
    if (kind == nullptr)
        throw AnalyzerError(ProgramLineText(number) + ": unknown link action \"" + std::string(words.front()) + "\"");
    words.erase(words.begin());
    for (std::string_view& word : words)
        if (const auto setting = settings.find(std::string(word)); setting != settings.end())
            word = setting->second;
    fabric::LinkActionCall call{kind, {}, std::string(line), number};
    if (const std::string problem = kind->read(words, call.arguments); !problem.empty())
        throw AnalyzerError(ProgramLineText(number) + ": " + kind->name() + " " + problem + " (Link " + kind->name() +
                            " " + kind->usage() + "): " + std::string(line));
    return {ProgramStep::Kind::LinkAction, number, std::move(call)};
}

// Rounded up: a wait that ended a fraction into a millisecond used that millisecond.
constexpr std::int64_t Milliseconds(Clock::duration length)
{
    return std::chrono::ceil<std::chrono::milliseconds>(length).count();
}
} // namespace

std::string ProgramLineText(unsigned line) { return "exerciser program line " + std::to_string(line); }

const ProgramStep* FirstLinkAction(const std::vector<ProgramStep>& program)
{
    for (const ProgramStep& step : program)
        if (step.kind == ProgramStep::Kind::LinkAction)
            return &step;
    return nullptr;
}

ExerciserSettings ParseIncludeFile(std::string_view text, const std::string& path)
{
    ExerciserSettings settings;
    unsigned number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        if (StartsWithWord(line, "const"))
            line.remove_prefix(5);
        std::string name, value;
        if (!Assignment(line, name, value))
            throw AnalyzerError("include file " + path + " line " + std::to_string(number) +
                                ": not a setting: " + std::string(line));
        settings[name] = value;
    }
    return settings;
}

std::string IncludedPath(std::string_view program, std::string_view name)
{
    std::vector<std::string> parts;
    const auto split = [&](std::string_view text, bool climb) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find_first_of("\\/", start), text.size());
            const std::string_view part = text.substr(start, end - start);
            if (climb && part == "..") {
                if (parts.size() <= 1)
                    throw AnalyzerError("include file " + std::string(name) + " climbs above the drive");
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.emplace_back(part);
            }
            start = end + 1;
        }
    };
    split(program, false);
    if (!parts.empty())
        parts.pop_back(); // the program's own name
    split(name, true);
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "\\") + part;
    return path;
}

std::vector<ProgramStep> ParseExerciserProgram(std::string_view text, const IncludeReader& include)
{
    std::vector<ProgramStep> program;
    ExerciserSettings settings;
    // Per open "If": whether its lines are followed, and whether the lines around it are.
    struct Branch {
        bool taken;
        bool outer;
    };
    std::vector<Branch> branches;
    const auto following = [&] { return branches.empty() || (branches.back().taken && branches.back().outer); };
    unsigned number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (StartsWithWord(line, "if")) {
            std::string name, value;
            if (!Assignment(line.substr(2), name, value))
                throw AnalyzerError(ProgramLineText(number) + ": an If needs <name> = <value>: " + std::string(line));
            if (branches.size() == kMaxIfNesting)
                throw AnalyzerError(ProgramLineText(number) + ": Ifs nest deeper than " +
                                    std::to_string(kMaxIfNesting) + " levels");
            const auto setting = settings.find(name);
            branches.push_back({setting != settings.end() && setting->second == value, following()});
        } else if (StartsWithWord(line, "else") || StartsWithWord(line, "endif")) {
            if (branches.empty())
                throw AnalyzerError(ProgramLineText(number) + ": no If before " + std::string(line));
            if (StartsWithWord(line, "else"))
                branches.back().taken = !branches.back().taken;
            else
                branches.pop_back();
        } else if (!following()) {
            continue;
        } else if (StartsWithWord(line, "include")) {
            if (!include)
                throw AnalyzerError(ProgramLineText(number) + ": this program cannot include files");
            for (auto& [name, value] : include(Unquoted(line.substr(7))))
                settings[name] = value;
        } else if (StartsWithWord(line, "wait")) {
            program.push_back({ProgramStep::Kind::Wait, Number(line.substr(4), number, settings)});
        } else if (StartsWithWord(line, "pause")) {
            program.push_back({ProgramStep::Kind::Pause, Number(line.substr(5), number, settings)});
        } else if (StartsWithWord(line, "link")) {
            program.push_back(LinkActionStep(line, number, settings));
        }
    }
    if (!branches.empty())
        throw AnalyzerError(ProgramLineText(number) + ": an If has no EndIf");
    return program;
}

void Generation::start(std::vector<ProgramStep> program, std::unique_ptr<LinkActionTarget> target)
{
    if (m_target)
        m_target->drop();
    m_target = std::move(target);
    m_program = std::move(program);
    m_next = 0;
    m_tag = 0;
    m_state = State::Running;
    m_segmentStart = analyzerNow();
    handOverSegment(false);
}

void Generation::stop()
{
    m_state = State::Idle;
    if (m_target)
        m_target->drop();
}

void Generation::resume()
{
    advance();
    if (m_state != State::Paused)
        return;
    m_state = State::Running;
    m_segmentStart = analyzerNow();
    handOverSegment(true);
}

void Generation::handOverSegment(bool resumed)
{
    if (!m_target)
        return;
    const Clock::time_point now = Clock::now();
    std::vector<fabric::TimedLinkAction> actions;
    if (resumed)
        actions.push_back({now, std::nullopt});
    duration offset{};
    std::size_t i = m_next;
    for (; i < m_program.size() && m_program[i].kind != ProgramStep::Kind::Pause; ++i) {
        if (m_program[i].kind == ProgramStep::Kind::Wait)
            offset += std::chrono::milliseconds(m_program[i].value);
        else
            actions.push_back({now + offset, m_program[i].action});
    }
    if (i == m_program.size())
        actions.push_back({now + offset, std::nullopt, true});
    m_target->schedule(std::move(actions));
}

void Generation::skewBy(duration by)
{
    m_skew += by;
    if (m_target)
        m_target->hasten(by);
}

Generation::State Generation::state()
{
    advance();
    return m_state;
}

Generation::duration Generation::segmentLength(std::size_t& pauseIndex) const
{
    duration length{};
    for (std::size_t i = m_next; i < m_program.size(); ++i) {
        if (m_program[i].kind == ProgramStep::Kind::Pause) {
            pauseIndex = i;
            return length;
        }
        if (m_program[i].kind == ProgramStep::Kind::Wait)
            length += std::chrono::milliseconds(m_program[i].value);
    }
    pauseIndex = m_program.size();
    return length;
}

void Generation::advance()
{
    const Clock::time_point now = analyzerNow();
    while (m_state == State::Running) {
        std::size_t pause = 0;
        const Clock::time_point end = m_segmentStart + segmentLength(pause);
        if (end > now)
            return;
        if (pause == m_program.size()) {
            m_state = State::Idle;
            return;
        }
        m_state = State::Paused;
        m_tag = static_cast<int>(m_program[pause].value);
        m_next = pause + 1;
        m_segmentStart = end;
    }
}

Generation::WaitOutcome Generation::waitFor(std::int64_t budgetMs, bool pauseTag)
{
    budgetMs = std::max<std::int64_t>(budgetMs, 0);
    advance();
    if (m_state == State::Idle && !pauseTag)
        return {0, 0, true};
    if (m_state == State::Paused && pauseTag)
        return {0, m_tag, true};
    if (m_state == State::Running) {
        std::size_t pause = 0;
        const duration left = m_segmentStart + segmentLength(pause) - analyzerNow();
        const bool reachesPause = pause < m_program.size();
        if (reachesPause == pauseTag && left <= std::chrono::milliseconds(budgetMs)) {
            skewBy(left);
            advance();
            return {Milliseconds(left), pauseTag ? m_tag : 0, true};
        }
    }
    // Otherwise what is waited for does not come within the budget (a paused program never
    // ends, an idle one or one that ends first never pauses): the whole budget passes.
    skewBy(std::chrono::milliseconds(budgetMs));
    advance();
    return {budgetMs, 0, false};
}
