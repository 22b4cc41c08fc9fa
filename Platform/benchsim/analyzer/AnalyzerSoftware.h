#pragma once
// The analyzer software on the analyzer computer, as its remote automation server shows it:
// objects named by ids, each request answered by one reply text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/analyzer/AnalyzerSetup.h"

class AnalyzerEngine;
class RemoteFileStore;
class VerificationScripts;

class AnalyzerSoftware
{
public:
    AnalyzerSoftware(AnalyzerSetup setup, std::filesystem::path storeRoot, const AnalyzerFaultSwitches& faults);
    ~AnalyzerSoftware();
    AnalyzerSoftware(const AnalyzerSoftware&) = delete;
    AnalyzerSoftware& operator=(const AnalyzerSoftware&) = delete;

    // The reply text (JSON) to one request text of a connection.
    std::string answer(std::uint64_t connection, std::string_view request);
    // The connection is gone: its objects and open files go with it.
    void release(std::uint64_t connection);

    RemoteFileStore& files();
    VerificationScripts& scripts();

private:
    std::unique_ptr<AnalyzerEngine> m_engine;
};
