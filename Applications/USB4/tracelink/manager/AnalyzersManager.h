#pragma once
// The entry into the analyzer interface: a test's analyzer wrapper holds one manager, which
// makes the one process-wide vendor implementation and the facade over it, checks versions and
// restarts units into USB4 mode. At most one manager is initialised at a time.
#include <cstdint>
#include <memory>

#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "tracelink/common/AnalyzerTypes.h"
#include "tracelink/facade/Analyzer.h"

class IAnalyzerVendor;

class AnalyzersManager
{
public:
    AnalyzersManager();
    ~AnalyzersManager();
    AnalyzersManager(const AnalyzersManager&) = delete;
    AnalyzersManager& operator=(const AnalyzersManager&) = delete;

    bool isAnalyzerInitialized(ANALYZER_TYPE type) const;
    bool isAnalyzerConnected(ANALYZER_TYPE type, EAnalyzerToUse unit) const;
    // Stays owned by the manager.
    Analyzer* toAnalyzer(ANALYZER_TYPE type) const;
    // Destroys the facade and the vendor implementation, which ends the connection.
    void releaseAnalyzer(ANALYZER_TYPE type);
    // True whenever it returns; failures throw "initializeAnalyzer failed: ...".
    bool initializeAnalyzer(ANALYZER_TYPE type, AnalyzerUsageType usage);
    void initVersions(AnalyzerUsageType usage, ANALYZER_TYPE type);
    // Whether the analyzer computer's installation has this application's version.
    bool checkScriptVersions(ANALYZER_TYPE type);

    // The analyzer's data folder on the analyzer computer, with a trailing '/'.
    static CSafeString getAnalyzerPath(ANALYZER_TYPE type);

    // Recording-options files of the analyzer folder, set by initializeAnalyzer.
    static CSafeString RECORDING_SB;
    static CSafeString RECORDING_FILE_1_LANE;
    static CSafeString RECORDING_FILE_2_LANE;
    static CSafeString RECORDING_FILE_SNAPSHOT;
    static CSafeString RECORDING_FILE_HOST_INTERFACE;
    static CSafeString RECORDING_LL_AUTO;
    static CSafeString RECORDING_LL_SNAPSHOT;
    static CSafeString RECORDING_FILE_EXERCISER_1_LANE;
    static CSafeString RECORDING_FILE_EXERCISER_SNAP_1_LANE;
    static CSafeString RECORDING_FILE_TD_6_104;
    static CSafeString Usb3TunneledRecordingOptions;
    static CSafeString Usb3TunneledRecNoLink;
    // The installation's version file on the analyzer computer.
    static CSafeString m_VersionFilePath;

private:
    bool m_initialized = false;
    bool m_primaryConnected = false;
    bool m_secondaryConnected = false;
    AnalyzerUsageType m_usage = ANALYZER_BETWEEN_UNITS;
    std::unique_ptr<Analyzer> m_analyzer;
};

// The one vendor implementation of the process.
extern std::unique_ptr<IAnalyzerVendor> sImplementer;

// The text up to its third '.', without it.
CSafeString ExtractQuorrenVersion(basic_sv_wrapper<char> text);
