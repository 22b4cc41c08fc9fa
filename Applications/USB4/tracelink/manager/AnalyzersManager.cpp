#include "tracelink/manager/AnalyzersManager.h"

#include <array>
#include <filesystem>
#include <stdexcept>

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AppVersionText.h"
#include "tracelink/manager/VersionFile.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

namespace
{
// An implementation still set at process exit is destroyed with the statics, and its clean-up
// pauses on the clock: the clock's own static is made first so that it goes last.
[[maybe_unused]] ClockSource& sClockBeforeImplementer = Clock::Source();
} // namespace

std::unique_ptr<IAnalyzerVendor> sImplementer;

CSafeString AnalyzersManager::RECORDING_SB;
CSafeString AnalyzersManager::RECORDING_FILE_1_LANE;
CSafeString AnalyzersManager::RECORDING_FILE_2_LANE;
CSafeString AnalyzersManager::RECORDING_FILE_SNAPSHOT;
CSafeString AnalyzersManager::RECORDING_FILE_HOST_INTERFACE;
CSafeString AnalyzersManager::RECORDING_LL_AUTO;
CSafeString AnalyzersManager::RECORDING_LL_SNAPSHOT;
CSafeString AnalyzersManager::RECORDING_FILE_EXERCISER_1_LANE;
CSafeString AnalyzersManager::RECORDING_FILE_EXERCISER_SNAP_1_LANE;
CSafeString AnalyzersManager::RECORDING_FILE_TD_6_104;
CSafeString AnalyzersManager::Usb3TunneledRecordingOptions;
CSafeString AnalyzersManager::Usb3TunneledRecNoLink;
CSafeString AnalyzersManager::m_VersionFilePath;

namespace
{
constexpr const char* kVersionFile = "C:\\Program Files\\Norvane Test Suite\\Quorren\\version.json";

struct RecordingFile {
    CSafeString* path;
    const char* name;
};

const std::array<RecordingFile, 12> kRecordingFiles = {{
    {&AnalyzersManager::RECORDING_SB, "SB.rec"},
    {&AnalyzersManager::RECORDING_FILE_1_LANE, "protocol_x1_Trigger.rec"},
    {&AnalyzersManager::RECORDING_FILE_2_LANE, "protocol_x2_Trigger.rec"},
    {&AnalyzersManager::RECORDING_FILE_SNAPSHOT, "protocol_snapshot.rec"},
    {&AnalyzersManager::RECORDING_FILE_HOST_INTERFACE, "host_interface_Trigger.rec"},
    {&AnalyzersManager::RECORDING_LL_AUTO, "LogicalLayerAuto.rec"},
    {&AnalyzersManager::RECORDING_LL_SNAPSHOT, "LogicalLayerSnapshot.rec"},
    {&AnalyzersManager::RECORDING_FILE_EXERCISER_1_LANE, "exerciser_x1_Trigger.rec"},
    {&AnalyzersManager::RECORDING_FILE_EXERCISER_SNAP_1_LANE, "exerciser_x1_snapshot.rec"},
    {&AnalyzersManager::RECORDING_FILE_TD_6_104, "TD.6.104.rec"},
    {&AnalyzersManager::Usb3TunneledRecordingOptions, "usb3.rec"},
    {&AnalyzersManager::Usb3TunneledRecNoLink, "usb3_no_link.rec"},
}};

unsigned Major(std::uint16_t version) { return version >> 8; }
unsigned Minor(std::uint16_t version) { return version & 0xFF; }

const CFormatInfo& UpdateRequestFormat()
{
    static const CFormatInfo format = [] {
        CFormatInfo orange;
        orange.m_Color = ZelColor{199, 90, 0, 255};
        orange.m_HasColor = true;
        orange.m_BackColor = kPlainBackground;
        orange.m_FontWeight = kNormalFontWeight;
        return orange;
    }();
    return format;
}

// Reads the unit's firmware version: a unit that answers with 0 is absent.
bool UnitAnswers(Analyzer& analyzer, EAnalyzerToUse unit, const char* connected, const char* absent)
{
    const std::uint16_t firmware = analyzer.getVersion(ANALYZER_VERSION_FIRMWARE, unit);
    ZelLogger& log = *CAppState::Log();
    if (firmware == 0) {
        log.Write(TEST_STATUS_PASS, Verbose, absent);
        return false;
    }
    log.Write(TEST_STATUS_PASS, Verbose, connected, static_cast<unsigned>(firmware));
    return true;
}

void RestartIfAsked(Analyzer& analyzer, EAnalyzerToUse unit, const char* restarting, const char* complete)
{
    if (!analyzer.isRestartRequired(unit, ANALYZER_RESET_QUERY_USB4))
        return;
    ZelLogger& log = *CAppState::Log();
    log.Write(TEST_STATUS_PASS, restarting);
    FlushOutput(true);
    analyzer.restartAnalyzer(unit, ANALYZER_RESET_USB4);
    log.Write(TEST_STATUS_PASS, complete);
    FlushOutput(true);
}
} // namespace

AnalyzersManager::AnalyzersManager() = default;
AnalyzersManager::~AnalyzersManager() = default;

bool AnalyzersManager::isAnalyzerInitialized(ANALYZER_TYPE type) const { return type == ANALYZER_LECROY && m_initialized; }

bool AnalyzersManager::isAnalyzerConnected(ANALYZER_TYPE type, EAnalyzerToUse unit) const
{
    if (!isAnalyzerInitialized(type))
        return false;
    switch (unit) {
    case ANALYZER_PRIMARY:
        return m_primaryConnected;
    case ANALYZER_SECONDARY:
        return m_secondaryConnected;
    }
    return false;
}

Analyzer* AnalyzersManager::toAnalyzer(ANALYZER_TYPE type) const
{
    if (type != ANALYZER_LECROY)
        DoThrow<ZelRunTimeException>("AnalyzersManager::toAnalyzer Unrecognized analyzer.");
    if (!m_initialized)
        DoThrow<ZelRunTimeException>("Error accessing analyzer");
    return m_analyzer.get();
}

void AnalyzersManager::releaseAnalyzer(ANALYZER_TYPE type)
{
    if (!isAnalyzerInitialized(type))
        return;
    m_initialized = false;
    m_analyzer.reset();
    sImplementer.reset();
}

CSafeString AnalyzersManager::getAnalyzerPath(ANALYZER_TYPE type)
{
    // The backslash of the first part is an ordinary character here; the analyzer computer
    // reads the mixed separators.
    std::filesystem::path path("C:\\ProgramData");
    path /= "Norvane Test Suite";
    path /= "Quorren";
    if (type != ANALYZER_LECROY)
        DoThrow<ZelRunTimeException>("%s: Unrecognized Analyzer.", "getAnalyzerPath");
    path /= "Lecroy";
    path /= "";
    return CSafeString(path.generic_string());
}

bool AnalyzersManager::initializeAnalyzer(ANALYZER_TYPE type, AnalyzerUsageType usage)
{
    m_usage = usage;
    if (usage == ANALYZER_NONE)
        return true;
    for (const RecordingFile& file : kRecordingFiles)
        *file.path = getAnalyzerPath(type) + file.name;
    m_VersionFilePath = kVersionFile;
    if (m_initialized)
        return true;

    try {
        auto vendor = std::make_unique<RemoteLecroyAnalyzer>();
        sImplementer = std::move(vendor);
        m_analyzer = std::make_unique<Analyzer>(sImplementer.get());
        m_initialized = true;
        initVersions(usage, ANALYZER_LECROY);
        if (!checkScriptVersions(ANALYZER_LECROY))
            CAppState::Log()->Write(TEST_STATUS_WARNING, "Analyzer verification script version check failed. Compliance "
                                                         "tests may not produce correct results.");
        if (m_primaryConnected)
            RestartIfAsked(*m_analyzer, ANALYZER_PRIMARY,
                           "Restarting LeCroy analyzer so that it can operate in USB4 mode.  This might take a couple "
                           "of minutes.",
                           "Analyzer reset complete.");
        if (usage == ANALYZER_PRIMARY_AND_SECONDARY && m_secondaryConnected)
            RestartIfAsked(*m_analyzer, ANALYZER_SECONDARY,
                           "Restarting LeCroy secondary analyzer so that it can operate in USB4 mode.  This might take "
                           "a couple of minutes.",
                           "Secondary Analyzer reset complete.");
    } catch (const std::runtime_error& error) {
        DoThrow<ZelRunTimeException>("%s failed: %s", "initializeAnalyzer", error.what());
    }
    return true;
}

void AnalyzersManager::initVersions(AnalyzerUsageType usage, ANALYZER_TYPE type)
{
    if (usage == ANALYZER_NONE)
        return;
    if (type != ANALYZER_LECROY)
        DoThrow<ZelRunTimeException>("Unrecognized analyzer type.");
    if (m_initialized) {
        ZelLogger& log = *CAppState::Log();
        Analyzer& analyzer = *m_analyzer;
        const std::uint16_t software = analyzer.getVersion(ANALYZER_VERSION_SOFTWARE, ANALYZER_PRIMARY);
        const std::uint16_t build = analyzer.getVersion(ANALYZER_VERSION_SOFTWARE_BUILD, ANALYZER_PRIMARY);
        const std::uint16_t required = analyzer.getRequiredVersion(ANALYZER_VERSION_SOFTWARE);
        log.Write(TEST_STATUS_PASS, "Analyzer software: USB Protocol Suite %x.%02x b%u\n", Major(software),
                  Minor(software), static_cast<unsigned>(build));
        m_primaryConnected = UnitAnswers(analyzer, ANALYZER_PRIMARY, "Protocol Analyzer connected.  FW Version: %u ",
                                         "Protocol Analyzer not detected.");
        const char* word = usage == ANALYZER_EXERCISER ? "exerciser" : "analyzer";
        if (software < required)
            log.Write(TEST_STATUS_PASS, UpdateRequestFormat(),
                      "\n\tPlease update analyzer software to version %x.%02x or later for %s tests.  \n", Major(required),
                      Minor(required), word);
        else if (software > required)
            log.Write(TEST_STATUS_PASS,
                      "\nWarning:  version %x.%02x is the latest LeCroy version that has been validated with %s tests.  \n",
                      Major(required), Minor(required), word);

        if (usage == ANALYZER_PRIMARY_AND_SECONDARY) {
            m_secondaryConnected =
                UnitAnswers(analyzer, ANALYZER_SECONDARY, "Secondary Protocol Analyzer connected.  FW Version: %u ",
                            "Secondary Protocol Analyzer not detected.");
        } else if (analyzer.foundSecondaryAnalyzer()) {
            m_secondaryConnected = true;
            DoThrow<ZelRunTimeException>("Secondary analyzer is connected in a test which requires only one analyzer.");
        } else {
            m_secondaryConnected = false;
        }
    }
    FlushOutput(false);
}

bool AnalyzersManager::checkScriptVersions(ANALYZER_TYPE type)
{
    ZelLogger& log = *CAppState::Log();
    if (type != ANALYZER_LECROY) {
        log.Write(TEST_STATUS_WARNING, "Unrecognized analyzer type");
        return false;
    }
    if (!m_initialized) {
        log.Write(TEST_STATUS_WARNING, "Analyzer access not initialized, cannot check remote Quorren version.");
        return false;
    }
    try {
        const CSafeString remote = m_analyzer->readFile(m_VersionFilePath);
        // Without the log's indent: it is no part of the version.
        const CSafeString local = AppVersionText();
        const VersionFileReading reading = ReadVersionFile(remote);
        if (reading.tooDeep) {
            log.Write(TEST_STATUS_WARNING, "%s: %s (offset %u)", m_VersionFilePath, *reading.parseError,
                      reading.errorOffset);
            return false;
        }
        if (reading.parseError) {
            log.Write(TEST_STATUS_WARNING, "JSON parse error: %s (offset %u)", *reading.parseError, reading.errorOffset);
            return false;
        }
        const CSafeString& version = reading.version;
        if (ExtractQuorrenVersion(version) == ExtractQuorrenVersion(local))
            return true;
        log.Warning("Remote Quorren version (%s) does not match local Quorren version (%s).", version, local);
        log.Write(TEST_STATUS_WARNING, "Exerciser functionality and trace analysis may not work correctly.");
        return false;
    } catch (const std::runtime_error& error) {
        log.Warning("%s failed: %s", "checkScriptVersions", error.what());
        return false;
    }
}

CSafeString ExtractQuorrenVersion(basic_sv_wrapper<char> text)
{
    CSafeString kept;
    unsigned dots = 0;
    for (const char c : text.view()) {
        if (c == '.' && ++dots == 3)
            break;
        kept += c;
    }
    return kept;
}
