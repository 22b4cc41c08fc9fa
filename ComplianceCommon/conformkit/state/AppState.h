#pragma once
// CAppState: the process-wide application state. Every library reaches the logger, the prompt
// object, the settings and the run's values through its static accessors.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "groundwork/CustomUniquePtr.h"
#include "conformkit/log/LogTypes.h"
#include "groundwork/SafeString.h"

class CAppSettings;
class CCommandLineParser;
class CCoreApplication;
class CDebugConfigMgr;
class CDOMParser;
class CDUTInfo;
class CProcessEnvironment;
class CQtSignaler;
class CTestLog;
class CTestSuiteLog;
class CUserInput;
class CVendorInfoFile;
class TextOutputter;
class ZelApp;
class ZelCustomConfiguration;
class ZelHelper;
class ZelLogger;
class ZelSuiteRuntimeState;

enum EAppUIType : std::uint8_t {
    AppUITypeNone = 0,
    AppUITypeGUI = 1,
    AppUITypeCommandLine = 2,
};

enum ETestSuiteMode : std::uint32_t {
    TestSuiteModeNormal = 0,
    TestSuiteModeDebug = 1,
};

enum ETestSuiteExecutionType : std::uint32_t {
    ExecutionTypeNormal = 0,
    ExecutionTypeValidate = 1,
};

enum EArchitectureType : std::uint32_t {
    ArchitectureX64 = 1,
    ArchitectureARM64 = 2,
};

enum EApplicationFamily : std::uint32_t {
    ApplicationFamilyNorvane = 1,
};

class CAppState
{
public:
    CAppState(CCoreApplication& application, CCommandLineParser const& parser, TextOutputter* outputter,
              ZelLogger* logger, CUserInput* userInput);
    virtual ~CAppState();
    CAppState(CAppState const&) = delete;
    CAppState& operator=(CAppState const&) = delete;

    // Start-up and shut-down. MakeCurrent installs a built state (false, and the state is
    // dropped, when one is installed already); CleanupAppState tears everything down.
    static void InitAppState(CCoreApplication& application, CCommandLineParser const& parser, ZelLogger* logger,
                             CUserInput* userInput, TextOutputter* outputter, EApplicationFamily family,
                             EAppUIType uiType);
    static bool MakeCurrent(std::unique_ptr<CAppState> state);
    static void CleanupAppState();
    static void InstallSignaler(std::unique_ptr<CQtSignaler> signaler);

    static bool AppStateSet() { return m_sTheApp.load() != nullptr; }
    static EApplicationFamily AppFamily() { return m_AppFamily; }
    static void CheckAppStateInitialized(basic_sv_wrapper<char> const& text = {});

    static ZelLogger* Log();
    static bool LogEnabled();
    static TextOutputter* Outputter();
    static CUserInput* UserInput();
    static void UserInput(CUserInput* userInput);
    static bool UserInputEnabled();
    static CCoreApplication* CoreApplication();
    static bool HasCoreApplication();
    static CAppSettings* AppSettings();
    static CDebugConfigMgr* DebugConfigMgr();
    static CSafeString ApplicationName();
    static CProcessEnvironment* Environment();
    static CDUTInfo* DUTInfo();
    static void DUTInfo(CDUTInfo const& info);
    static void DUTInfo(std::unique_ptr<CDUTInfo> info);
    static bool DutInfoGood();
    static CQtSignaler* QtSignaler();
    static bool HasQtSignaler();

    static ZelHelper* Helper();
    static void Helper(custom_unique_ptr<ZelHelper, ZelHelper>&& helper);
    static void RemoveHelper();
    static bool HelperCreated();
    static ZelSuiteRuntimeState* SuiteRuntimeState();
    static void SuiteRuntimeState(ZelSuiteRuntimeState* state);

    static CTestSuiteLog* TestSuiteLog();
    static void TestSuiteLog(CTestSuiteLog* log);
    static CTestLog* CurrentTestLog();
    static CVendorInfoFile* TestSuiteVIF();
    static void TestSuiteVIF(CVendorInfoFile* vif);
    static CDOMParser* Planreader();
    static void Planreader(CDOMParser* parser);
    static CDOMParser* VIFParser();
    static void VIFParser(CDOMParser* parser);
    static ZelApp* MainWindow();
    static void MainWindow(ZelApp* window);
    static ZelCustomConfiguration* CustomConfiguration();
    static void CustomConfiguration(ZelCustomConfiguration* configuration);

    static EAppUIType UIType();
    static void UIType(EAppUIType type);
    static ETestSuiteMode TestSuiteMode();
    static void TestSuiteMode(ETestSuiteMode const& mode);
    static ETestSuiteExecutionType ExecutionType();
    static void ExecutionType(ETestSuiteExecutionType type);
    static ELogLevel ZelLogVerbosityLevel();
    static void ZelLogVerbosityLevel(ELogLevel level);
    static bool IsLogVerbosityLevel(ELogLevel level);
    static unsigned int ZelMinimumDisplayUpdateTime();
    static void ZelMinimumDisplayUpdateTime(unsigned int milliseconds);
    static bool FunctionIsExecuting();
    static void FunctionIsExecuting(bool executing);
    static bool TestSuiteExecuting();
    static void TestSuiteExecuting(bool executing);
    static bool InCertificationMode();
    static void InCertificationMode(bool on);
    static bool GetDevelopmentMode();
    static void SetDevelopmentMode(bool on);
    static bool IndexVerbose();
    static void IndexVerbose(bool on);

    static int CurrentFilter();
    static void CurrentFilter(int index);
    static bool IsCurrentFilter();
    static void ClearFilter();

    static unsigned int ExecutableVersionMajor();
    static unsigned int ExecutableVersionMinor();
    static unsigned int ExecutableVersionPatch();
    static unsigned int ExecutableVersionTweak();
    static void SetExecutableVersion(unsigned int major, unsigned int minor, unsigned int patch, unsigned int tweak);
    static unsigned int ApplicationVersionMajor();
    static unsigned int ApplicationVersionMinor();
    static unsigned int ApplicationVersionPatch();
    static unsigned int ApplicationVersionTweak();
    static void SetApplicationVersion(unsigned int major, unsigned int minor, unsigned int patch, unsigned int tweak);

    static void SetArchitectureType(EArchitectureType type);
    static EArchitectureType GetArchitectureType();

    static std::string AlternateTestName();
    static void AlternateTestName(std::string const& name);
    static std::string ProductType();
    static void ProductType(std::string const& type);
    static std::string HostControllerType();
    static void HostControllerType(std::string const& type);
    static std::string ReportNamePart();
    static void ReportNamePart(std::string const& part);
    static void AppendReportNamePart(std::string const& part);
    static std::string AppTitle();
    static void AppTitle(std::string const& title);
    static std::string InitialWorkingDirectory();
    static CSafeString TestDescription();
    static void TestDescription(basic_sv_wrapper<char> const& description);

    static void AddCommandLineArg(basic_sv_wrapper<char> const& name, basic_sv_wrapper<char> const& value);
    static std::optional<CSafeString> GetCommandLineArg(basic_sv_wrapper<char> const& name);

    // Process-wide statics; start-up sets them and CleanupAppState clears them.
    static CQtSignaler* m_Signaler;
    static bool m_XmlInitialized;
    static EApplicationFamily m_AppFamily;

private:
    static CAppState& State();
    using Version = std::array<unsigned int, 4>;

    EAppUIType m_UIType = AppUITypeNone;
    std::string m_AlternateTestName;
    ETestSuiteExecutionType m_ExecutionType = ExecutionTypeNormal;
    std::string m_ProductType;
    std::string m_HostControllerType;
    TextOutputter* m_pOutputter;
    std::unique_ptr<ZelLogger> m_pLogger;
    std::unique_ptr<CUserInput> m_pUserInput;
    ETestSuiteMode m_TestSuiteMode = TestSuiteModeNormal;
    std::atomic<bool> m_FunctionExecuting{false};
    bool m_DevelopmentMode = false;
    std::atomic<bool> m_CertificationMode{false};
    std::atomic<unsigned int> m_MinimumDisplayUpdateTime{300};
    std::atomic<ELogLevel> m_LogVerbosity{Normal};
    std::string m_ReportNamePart;
    std::atomic<CTestSuiteLog*> m_pTestSuiteLog{nullptr};
    ZelApp* m_pMainWindow = nullptr;
    std::string m_InitialWorkingDirectory;
    std::string m_AppTitle;
    CDOMParser* m_pPlanreader = nullptr;
    CDOMParser* m_pVIFParser = nullptr;
    std::unique_ptr<CProcessEnvironment> m_pEnvironment;
    ZelCustomConfiguration* m_pCustomConfiguration = nullptr;
    std::atomic<int> m_CurrentFilter{-1};
    ZelSuiteRuntimeState* m_pSuiteRuntimeState = nullptr;
    Version m_ExecutableVersion{};
    Version m_ApplicationVersion{};
    std::unique_ptr<CAppSettings> m_pAppSettings;
    CVendorInfoFile* m_pTestSuiteVIF = nullptr;
    std::unique_ptr<std::map<CSafeString, CSafeString, std::less<CSafeString>>> m_pCommandLineArgs;
    bool m_IndexVerbose = false;
    custom_unique_ptr<ZelHelper, ZelHelper> m_Helper;
    std::atomic<bool> m_TestSuiteExecuting{false};
    CCoreApplication* m_pCoreApplication;
    EArchitectureType m_Architecture;
    CSafeString m_TestDescription;
    std::unique_ptr<CDUTInfo> m_pDUTInfo;

    static std::atomic<CAppState*> m_sTheApp;
};

// The application's logger, which most code writes to: one helper for every file that logs.
inline ZelLogger& Log() { return *CAppState::Log(); }
