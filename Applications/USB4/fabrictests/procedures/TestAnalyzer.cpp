#include "fabrictests/procedures/TestAnalyzer.h"

#include "internal/AnalyzerMessages.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"

#include <chrono>
#include <map>

using namespace analyzertext;

namespace {

constexpr auto kVbusRound = std::chrono::milliseconds(500);
constexpr std::uint64_t kVbusRoundMs = 500;
constexpr std::uint8_t kMaxGen = 255;

// The analyzer's speed class as the link speed it can record.
constexpr SetupAdapter::TargetLinkSpeed kSpeedOfClass[] = {
    static_cast<SetupAdapter::TargetLinkSpeed>(8),
    static_cast<SetupAdapter::TargetLinkSpeed>(12),
    static_cast<SetupAdapter::TargetLinkSpeed>(14),
};

} // namespace

const VSEResultMap& TestAnalyzer::VSEResultMessageToAssertion = VerificationResultMap();

TestAnalyzer::TestAnalyzer(ANALYZER_TYPE type)
    : m_analyzerType(type), m_primaryRecording(false), m_secondaryRecording(false), m_exerciserRunning(false),
      m_scriptEngineLoaded(false), m_recordingOptionsApplied(false), m_notUsingAnalyzer(false),
      m_managerUsage(ANALYZER_BETWEEN_UNITS)
{
}

TestAnalyzer::~TestAnalyzer() = default;

bool TestAnalyzer::connected(EAnalyzerToUse use) const
{
    return (use == ANALYZER_PRIMARY || use == ANALYZER_SECONDARY) &&
           m_analyzersManager.isAnalyzerConnected(m_analyzerType, use);
}

Analyzer& TestAnalyzer::facade() const
{
    Analyzer* analyzer = m_analyzersManager.toAnalyzer(m_analyzerType);
    if (analyzer == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error accessing analyzer");
    return *analyzer;
}

bool TestAnalyzer::initializeAnalyzer(AnalyzerUsageType usage, RequireAnalyzer require)
{
    if (usage == ANALYZER_NONE)
        return false;
    try {
        if (m_analyzersManager.isAnalyzerInitialized(m_analyzerType)) {
            Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Protocol Analyzer is already initialized.");
        } else {
            m_managerUsage = usage;
            m_analyzersManager.initializeAnalyzer(m_analyzerType, usage);
        }
        if (!connected(ANALYZER_PRIMARY))
            return false;
        if (usage == ANALYZER_PRIMARY_AND_SECONDARY)
            return connected(ANALYZER_SECONDARY);
        return !connected(ANALYZER_SECONDARY);
    } catch (const std::exception& error) {
        if (usage != ANALYZER_PRIMARY_AND_SECONDARY && connected(ANALYZER_SECONDARY))
            throw;
        if (require == REPORT_ANALYZER_FAILURE) {
            Log().Write(TEST_STATUS_ERROR, ZelLogger::m_sBaseUngoodFormat, "Analyzer Initialization failed.");
            Report(error, TEST_STATUS_WARNING);
            Log().Abort("Test will not be able to complete all steps because protocol analyzer is not correctly "
                        "connected.");
        }
        return false;
    }
}

std::uint16_t TestAnalyzer::getVersion(ANALYZER_VERSION kind, EAnalyzerToUse use)
{
    static const std::map<std::uint32_t, const char*> kNames = {{0, "SW"}, {1, "BUS"}, {2, "FW"}};
    const auto named = kNames.find(kind);
    const CSafeString name =
        named != kNames.end()
            ? CSafeString(named->second)
            : CSafeString(CFormattedString("<Unknown USB Analyzer Version Number category (%d)>", static_cast<int>(kind))
                              .Text());
    try {
        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Reading Analyzer %s Version...", name);
        if (kind <= ANALYZER_VERSION_FIRMWARE)
            return facade().getVersion(kind, use);
        Log().Warning("Unrecognized USB Protocol Analyzer Version Type:  version number not found.");
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_WARNING);
    }
    return 0;
}

SetupAdapter::TargetLinkSpeed TestAnalyzer::getAnalyzerSpeed(EAnalyzerToUse use)
{
    try {
        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Getting Max Supported Speed through Analyzer...");
        const auto speedClass = static_cast<std::uint8_t>(facade().getAnalyzerSpeed(use));
        if (speedClass >= std::size(kSpeedOfClass))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error: Invalid Analyzer Speed found (%u).",
                                         static_cast<unsigned int>(speedClass));
        return kSpeedOfClass[speedClass];
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
        Log().Error("Get Analyzer Speed failed.");
        return static_cast<SetupAdapter::TargetLinkSpeed>(kMaxGen);
    }
}

bool TestAnalyzer::getAnalyzerAsymmetricSupport(EAnalyzerToUse use)
{
    try {
        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Getting Asymmetric Link Support through Analyzer...");
        return facade().getAnalyzerAsymmetricSupport(use);
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
        Log().Error("Get Analyzer Asymmetric Support failed.");
        return false;
    }
}

bool TestAnalyzer::applyRecordingOptions(sv path, std::function<void()> callback, EAnalyzerToUse use)
{
    if (!connected(use))
        return false;
    try {
        Analyzer& analyzer = facade();
        const CSafeString file(path);
        if (!analyzer.exists(file)) {
            Log().Error("Can't access recording file \"%s\", please check Quorren installation.", file);
            FlushOutput(true);
            return false;
        }
        setUserRecordingConfiguration(path, ANALYZER_PRIMARY);
        analyzer.setCATCSync(path, m_managerUsage == ANALYZER_PRIMARY_AND_SECONDARY, use);
        Log().Info("Loading Recording Options on %sAnalyzer...", Prefix(use));
        FlushOutput(true);
        if (VerboseAnalyzer())
            Log().Info("Loading Recording File \"%s\" on %s Analyzer...", file, Role(use));
        analyzer.applyRecordingOptions(path, use);
        m_recordingOptionsPath = file;
        m_recordingOptionsApplied = true;

        const auto transition = static_cast<std::uint32_t>(ConnectionManager::TRANSITION_TO_CL0);
        Log().Info("Waiting %u ms for VBus to reconnect after loading %sAnalyzer Recording Options...", transition,
                   Prefix(use));
        FlushOutput(true);
        for (std::uint64_t round = 0; round < transition / kVbusRoundMs; ++round) {
            if (callback)
                callback();
            Clock::sleep_for(kVbusRound);
        }
        return true;
    } catch (const std::exception& error) {
        Log().Warning("%s", error.what());
        throw;
    }
}

bool TestAnalyzer::startAnalyzer(sv path, std::function<void()> callback, EAnalyzerToUse use)
{
    recordingFlag(use) = false;
    if (!connected(use))
        return false;
    try {
        if (std::string_view(path.data(), path.size()) != std::string_view(m_recordingOptionsPath))
            if (!applyRecordingOptions(path, std::move(callback), use))
                return false;
        startRecording(use);
        return true;
    } catch (const std::exception& error) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to start %sanalyzer:  %s\n", Prefix(use),
                                     error.what());
    }
}

bool TestAnalyzer::startAnalyzer(EAnalyzerToUse use)
{
    recordingFlag(use) = false;
    if (!connected(use))
        return false;
    if (!m_recordingOptionsApplied) {
        Log().Error("Internal Error: Tried to start %sanalyzer without loading any recording options.", Prefix(use));
        FlushOutput(true);
        return false;
    }
    try {
        startRecording(use);
        return true;
    } catch (const std::exception& error) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to start %sanalyzer:  %s\n", Prefix(use),
                                     error.what());
    }
}

void TestAnalyzer::startRecording(EAnalyzerToUse use)
{
    Log().Info("Starting %sProtocol Analyzer...", Prefix(use));
    FlushOutput(true);
    if (VerboseAnalyzer())
        Log().Info("Calling IAnalyzer::StartRecording using recording options (%s) on %s Analyzer...",
                   m_recordingOptionsPath, Role(use));
    facade().startAnalyzer(use);
    recordingFlag(use) = true;
    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "%s Protocol Analyzer started.", Role(use));
}

bool& TestAnalyzer::recordingFlag(EAnalyzerToUse use)
{
    return use == ANALYZER_PRIMARY ? m_primaryRecording : m_secondaryRecording;
}

void TestAnalyzer::stopAnalyzer(EAnalyzerToUse use)
{
    if (!connected(use))
        return;
    try {
        facade().stopAnalyzer(use);
        recordingFlag(use) = false;
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
    }
}

bool TestAnalyzer::stopAnalyzerAndInitTrace(sv traceName, bool quiet, EAnalyzerToUse use)
{
    if (!connected(use))
        return false;
    if (!recordingFlag(use))
        return false;
    try {
        const bool saved = facade().stopAnalyzerAndInitTrace(traceName, use);
        recordingFlag(use) = false;
        return saved;
    } catch (const std::exception& error) {
        if (!quiet)
            Report(error, TEST_STATUS_ABORT);
        return false;
    } catch (const ZelUserAbort&) {
        // The stop was asked and the run stops while saving: the clean-up has no recording to ask
        // the analyzer for again.
        recordingFlag(use) = false;
        throw;
    }
}

std::int32_t TestAnalyzer::getPacketsCount(EAnalyzerToUse use)
{
    if (!connected(use)) {
        Log().Abort("Could not get packet count, because the %sProtocol Analyzer was not connected.", Prefix(use));
        return 0;
    }
    try {
        return static_cast<std::int32_t>(facade().getPacketsCount(use));
    } catch (const std::exception& error) {
        Log().Error("Get Packet Count failed on %sTrace.", Prefix(use));
        Report(error, TEST_STATUS_ABORT);
        return 0;
    }
}

void TestAnalyzer::ExportUSB4TunneledTraffic(EUSB4AnalyzerTunneledProtocol protocol)
{
    if (!connected(ANALYZER_PRIMARY))
        return;
    try {
        facade().ExportUSB4TunneledTraffic(protocol, ANALYZER_PRIMARY);
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
    }
}

void TestAnalyzer::setUserRecordingConfiguration(sv path, EAnalyzerToUse use)
{
    if (!connected(use))
        return;
    try {
        facade().setUserRecordingConfiguration(path, use);
    } catch (const ZelRunTimeException& error) {
        Report(error, TEST_STATUS_WARNING);
        throw;
    }
}

void TestAnalyzer::setUsbRawGeneration(sv name, bool on, EAnalyzerToUse use)
{
    if (!connected(use))
        return;
    try {
        facade().setUsbRawGeneration(name, on, use);
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_WARNING);
        throw;
    }
}

void TestAnalyzer::releaseAnalyzer()
{
    try {
        if (m_analyzersManager.isAnalyzerInitialized(m_analyzerType))
            m_analyzersManager.releaseAnalyzer(m_analyzerType);
        m_recordingOptionsPath.clear();
        m_recordingOptionsApplied = false;
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
    }
}
