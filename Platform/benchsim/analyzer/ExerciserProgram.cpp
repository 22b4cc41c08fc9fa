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

std::int64_t Number(std::string_view text, unsigned line)
{
    text = Trimmed(text);
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tags and times are 32-bit numbers of the analyzer software.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > INT32_MAX)
        throw AnalyzerError("exerciser program line " + std::to_string(line) + ": not a number: " + std::string(text));
    return value;
}

// Rounded up: a wait that ended a fraction into a millisecond used that millisecond.
constexpr std::int64_t Milliseconds(Clock::duration length)
{
    return std::chrono::ceil<std::chrono::milliseconds>(length).count();
}
} // namespace

std::vector<ProgramStep> ParseExerciserProgram(std::string_view text)
{
    std::vector<ProgramStep> program;
    unsigned number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (StartsWithWord(line, "wait"))
            program.push_back({ProgramStep::Kind::Wait, Number(line.substr(4), number)});
        else if (StartsWithWord(line, "pause"))
            program.push_back({ProgramStep::Kind::Pause, Number(line.substr(5), number)});
    }
    return program;
}

void Generation::start(std::vector<ProgramStep> program)
{
    m_program = std::move(program);
    m_next = 0;
    m_tag = 0;
    m_state = State::Running;
    m_segmentStart = analyzerNow();
}

void Generation::stop() { m_state = State::Idle; }

void Generation::resume()
{
    advance();
    if (m_state != State::Paused)
        return;
    m_state = State::Running;
    m_segmentStart = analyzerNow();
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
            m_skew += left;
            advance();
            return {Milliseconds(left), pauseTag ? m_tag : 0, true};
        }
    }
    // Otherwise what is waited for does not come within the budget (a paused program never
    // ends, an idle one or one that ends first never pauses): the whole budget passes.
    m_skew += std::chrono::milliseconds(budgetMs);
    advance();
    return {budgetMs, 0, false};
}
