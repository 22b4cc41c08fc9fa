#pragma once
// The analyzer software on the analyzer computer, as its remote automation server shows it:
// objects named by ids, each request answered by one reply text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "benchsim/analyzer/AnalyzerSetup.h"

class AnalyzerEngine;
class Bench;

class AnalyzerSoftware
{
public:
    // Its faults and events are the bench's; source names it in the event log.
    AnalyzerSoftware(AnalyzerSetup setup, std::filesystem::path storeRoot, Bench& bench, const char* source);
    ~AnalyzerSoftware();
    AnalyzerSoftware(const AnalyzerSoftware&) = delete;
    AnalyzerSoftware& operator=(const AnalyzerSoftware&) = delete;

    // The reply text (JSON) to one request text of a connection. What it refuses, it also
    // logs in the event log.
    std::string answer(std::uint64_t connection, std::string_view request);
    // The connection is gone: its objects and open files go with it.
    void release(std::uint64_t connection);
    // The operator cables the unit of `serial` (every unit when none is named) into the link of the
    // device router whose route value is `link`. Throws AnalyzerError for a serial no unit has.
    void cable(std::optional<std::uint32_t> serial, std::uint64_t link);
    // The setup's files are on the analyzer computer's disk from here on (the first request does it).
    void installFiles() const;

private:
    std::unique_ptr<AnalyzerEngine> m_engine;
};
