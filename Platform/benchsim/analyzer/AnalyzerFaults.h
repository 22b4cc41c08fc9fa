#pragma once
// The analyzer server's fault switches: each breaks one thing and names the check that sees it.
#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

enum class AnalyzerFault : std::size_t {
    ErrorReply,
    NumericResult,
    MalformedReply,
    ZeroLengthReply,
    SilentReply,
    TruncatedReply,
    OutdatedVersion,
    Count,
};

struct AnalyzerFaultText {
    AnalyzerFault fault;
    std::string_view name;
    std::string_view text;
};

inline constexpr std::array<AnalyzerFaultText, static_cast<std::size_t>(AnalyzerFault::Count)> kAnalyzerFaults = {{
    {AnalyzerFault::ErrorReply, "analyzer.reply.error",
     "every call is refused with an \"error\" reply; the client reports \"Lecroy API failed\""},
    {AnalyzerFault::NumericResult, "analyzer.reply.numeric_result",
     "results come as JSON numbers, not text; the client logs \"Result is an unknown format.\""},
    {AnalyzerFault::MalformedReply, "analyzer.reply.malformed",
     "replies are cut before their closing brace; the client reports a response JSON parse error"},
    {AnalyzerFault::ZeroLengthReply, "analyzer.reply.zero_length",
     "replies announce a length of zero; the client reports a response of length zero"},
    {AnalyzerFault::SilentReply, "analyzer.reply.silent",
     "requests are read and never answered; the client's receive times out and the connection is lost"},
    {AnalyzerFault::TruncatedReply, "analyzer.reply.truncated",
     "the connection closes half-way through each reply; the client's receive fails and the connection is lost"},
    {AnalyzerFault::OutdatedVersion, "analyzer.version.outdated",
     "the analyzer software reports version 9.50; the version check asks for an update"},
}};

// Which faults are on, read by the server thread while a test switches them.
class AnalyzerFaultSwitches
{
public:
    void set(AnalyzerFault fault, bool on) { m_on[static_cast<std::size_t>(fault)] = on; }
    bool on(AnalyzerFault fault) const { return m_on[static_cast<std::size_t>(fault)]; }

private:
    std::array<std::atomic<bool>, static_cast<std::size_t>(AnalyzerFault::Count)> m_on{};
};
