#pragma once
// What the analyzer interface's tests run in: the bench's analyzer server on a free port of
// 127.0.0.1, a real application state with the USB4 helper, no connection delay, and the
// process clock moving only when someone waits (the client's pauses end at once, and the
// server's times are exact).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TracelinkHarness.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "conformkit/net/Socket.h"
#include "groundwork/Clock.h"

class ControlClient;
class RemoteLecroyAnalyzer;

namespace tracelinktest {

// A silent peer ends an exchange after 4 attempts of 50 ms.
extern const CSocketBudget kShortBudget;

// Windows paths of the analyzer computer the tests use.
extern const std::string kLecroy;
extern const std::string kRecording;
extern const std::string kPassingScript;
extern const std::string kFailingScript;
extern const std::string kProgram;
extern const std::string kVersionFile;
extern const std::string kTraces;

constexpr std::uint32_t kPrimarySerial = 1234;
// Above 16 bits: the client binds it by its low 16 bits, 4464.
constexpr std::uint32_t kSecondarySerial = 70000;

// Two units: 1234 (0x11, in USB4 mode) and 70000 (0x13, asking for a restart); software
// 10.12; a recording-options file, two scripts (one failing by the bench file), an
// exerciser program with two pause tags, and a version file of this application.
AnalyzerSetup TwoUnitSetup();

// The text a ZelException of the call carries ("<nothing thrown>" otherwise); every failure of
// the analyzer interface has the abort status.
std::string Thrown(const std::function<void()>& action);

class AnalyzerBenchTest : public ::testing::Test
{
protected:
    AnalyzerBenchTest();
    ~AnalyzerBenchTest() override;

    // Replaces the bench with one of this setup (and faults), beside what the builder holds.
    void Install(const AnalyzerSetup& setup, const std::vector<std::string>& faults = {},
                 BenchBuilder builder = BenchBuilder());
    AnalyzerServer& Server() const;
    // A second on, every router of the installed fabric enumerated by a control client of its
    // host interface, the answers taken.
    std::unique_ptr<ControlClient> EnumerateFabric();
    Bench& TheBench() const { return **m_bench; }

    std::unique_ptr<RemoteLecroyAnalyzer> Connect() const;
    // A user-scope setting and one below the analyzer's absolute key; removed afterwards.
    void SetSetting(const std::string& name, const std::string& value);
    void SetAnalyzerSetting(const std::string& name, const std::string& value);
    void RemoveSetting(const std::string& name);
    // The contents of a file of the analyzer computer by its Windows path ("" if missing).
    std::string RemoteFile(const std::string& windowsPath) const;
    bool RemoteFileExists(const std::string& windowsPath) const;

    // The settings below an absolute key live in a file found from the working folder, which
    // the test processes share: each test works in its process's own folder instead.
    struct ProcessFolder {
        ProcessFolder();
        ~ProcessFolder();
        std::filesystem::path previous;
    } m_folder;
    ManualClock m_clock;
    ClockOverride m_installedClock{m_clock};
    TracelinkHarness m_harness;

private:
    std::optional<ScopedBench> m_bench;
    std::vector<std::string> m_settings;
    std::vector<std::string> m_absolute;
};

} // namespace tracelinktest
