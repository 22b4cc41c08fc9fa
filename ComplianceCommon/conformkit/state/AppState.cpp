#include "conformkit/state/AppState.h"

#include <filesystem>
#include <system_error>

#include <xercesc/util/PlatformUtils.hpp>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/DUTInfo.h"
#include "conformkit/startup/HostInfo.h"
#include "conformkit/log/Logger.h"
#include "conformkit/startup/ProcessEnvironment.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"
#include "conformkit/state/ServiceHelper.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/input/UserInput.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

// The XML layer owns the parser type; the state only frees the parsers handed to it.
#if __has_include("DOMParser.h")
#include "conformkit/xml/DOMParser.h"
#define CONFORMKIT_OWNS_DOM_PARSERS 1
#endif

std::atomic<CAppState*> CAppState::m_sTheApp{nullptr};
CQtSignaler* CAppState::m_Signaler = nullptr;
bool CAppState::m_XmlInitialized = false;
EApplicationFamily CAppState::m_AppFamily = static_cast<EApplicationFamily>(0);

namespace {

[[noreturn]] void Missing(char const* text) { DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", text); }

template <typename T>
T* Required(T* value, char const* text)
{
    if (value == nullptr)
        Missing(text);
    return value;
}

std::string CurrentDirectory()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    if (error)
        throw std::filesystem::filesystem_error(
            "Could not get name of Current Working Directory.:  " + error.message(), error);
    return path.string();
}

} // namespace

CAppState::CAppState(CCoreApplication& application, CCommandLineParser const& parser, TextOutputter* outputter,
                     ZelLogger* logger, CUserInput* userInput)
    : m_pOutputter(outputter), m_pLogger(logger), m_pUserInput(userInput), m_pCoreApplication(&application),
      m_Architecture(DiscoverArchitectureType())
{
    m_pEnvironment = std::make_unique<CProcessEnvironment>();
    m_pAppSettings = std::make_unique<CAppSettings>(application, parser);
    m_pCommandLineArgs = std::make_unique<std::map<CSafeString, CSafeString, std::less<CSafeString>>>();
    m_InitialWorkingDirectory = CurrentDirectory();
}

CAppState::~CAppState()
{
    // From here on every checked accessor throws, also for code that the steps below run.
    CAppState* self = this;
    m_sTheApp.compare_exchange_strong(self, nullptr);
#ifdef CONFORMKIT_OWNS_DOM_PARSERS
    delete m_pPlanreader;
    delete m_pVIFParser;
#endif
    m_pPlanreader = nullptr;
    m_pVIFParser = nullptr;
    m_pEnvironment.reset();
    m_pUserInput.reset();
    m_pLogger.reset();
    m_pDUTInfo.reset();
    m_pAppSettings.reset();
    m_pCommandLineArgs.reset();
    m_TestDescription.clear();
    m_Helper.reset();
}

bool CAppState::MakeCurrent(std::unique_ptr<CAppState> state)
{
    CAppState* expected = nullptr;
    if (!state || !m_sTheApp.compare_exchange_strong(expected, state.get()))
        return false;
    state.release();
    return true;
}

void CAppState::CleanupAppState()
{
    // The last run's record goes while the state it writes to is there: its writers' threads end
    // with it, before the static objects go.
    if (CAppState* app = m_sTheApp.load())
        delete app->m_pTestSuiteLog.exchange(nullptr);
    std::unique_ptr<CAppState> state(m_sTheApp.exchange(nullptr));
    state.reset();
    if (m_XmlInitialized) {
        xercesc::XMLPlatformUtils::Terminate();
        m_XmlInitialized = false;
    }
    if (m_Signaler != nullptr) {
        // No pointer to the destroyed signal object may stay behind.
        if (UIHelperBase::m_UISignaler == m_Signaler)
            UIHelperBase::m_UISignaler = nullptr;
        delete std::exchange(m_Signaler, nullptr);
    }
}

void CAppState::InstallSignaler(std::unique_ptr<CQtSignaler> signaler)
{
    if (m_Signaler != nullptr && UIHelperBase::m_UISignaler == m_Signaler)
        UIHelperBase::m_UISignaler = nullptr;
    delete std::exchange(m_Signaler, signaler.release());
    if (m_Signaler != nullptr)
        UIHelperBase::QtSignaler(*m_Signaler);
}

void CAppState::CheckAppStateInitialized(basic_sv_wrapper<char> const& text)
{
    if (AppStateSet())
        return;
    if (text.size() != 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", CSafeString(text));
    CFormattedString message("INTERNAL ERROR: %s", "application state is not defined.");
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", message);
}

CAppState& CAppState::State()
{
    CheckAppStateInitialized();
    return *m_sTheApp.load();
}

ZelLogger* CAppState::Log() { return Required(State().m_pLogger.get(), "NTERNAL ERROR: Zel Log subsystem is not initialized."); }
bool CAppState::LogEnabled() { return State().m_pLogger != nullptr; }
TextOutputter* CAppState::Outputter()
{
    return Required(State().m_pOutputter, "INTERNAL ERROR: text outputter subsystem is not initialized.");
}
CUserInput* CAppState::UserInput()
{
    return Required(State().m_pUserInput.get(), "INTERNAL ERROR: user input subsystem is not initialized.");
}
// The previous prompt object is not destroyed: its owner gave it up by replacing it.
void CAppState::UserInput(CUserInput* userInput)
{
    std::unique_ptr<CUserInput>& held = State().m_pUserInput;
    [[maybe_unused]] CUserInput* previous = held.release();
    held.reset(userInput);
}
bool CAppState::UserInputEnabled()
{
    CAppState* state = m_sTheApp.load();
    return state != nullptr && state->m_pUserInput != nullptr;
}
CCoreApplication* CAppState::CoreApplication()
{
    return Required(State().m_pCoreApplication, "INTERNAL ERROR: core application subsystem is not initialized.");
}
bool CAppState::HasCoreApplication() { return State().m_pCoreApplication != nullptr; }
CAppSettings* CAppState::AppSettings() { return State().m_pAppSettings.get(); }
CDebugConfigMgr* CAppState::DebugConfigMgr()
{
    return Required(State().m_pAppSettings.get(), "INTERNAL ERROR: application settings subsystem is not initialized.")
        ->DebugConfigMgr();
}
CSafeString CAppState::ApplicationName() { return AppSettings()->AppName(); }
CProcessEnvironment* CAppState::Environment() { return State().m_pEnvironment.get(); }
CDUTInfo* CAppState::DUTInfo()
{
    return Required(State().m_pDUTInfo.get(), "INTERNAL ERROR: certification mode manager is not initialized.");
}
void CAppState::DUTInfo(CDUTInfo const& info)
{
    CDUTInfo* held = DUTInfo();
    held->m_TID = info.m_TID;
    held->m_TestBed = info.m_TestBed;
    held->m_RoomNumber = info.m_RoomNumber;
    held->m_Comments = info.m_Comments;
}
void CAppState::DUTInfo(std::unique_ptr<CDUTInfo> info) { State().m_pDUTInfo = std::move(info); }
bool CAppState::DutInfoGood() { return !InCertificationMode() || DUTInfo()->DUTIsValid(); }
CQtSignaler* CAppState::QtSignaler()
{
    CheckAppStateInitialized();
    return m_Signaler;
}
bool CAppState::HasQtSignaler() { return m_Signaler != nullptr; }

ZelHelper* CAppState::Helper()
{
    ZelHelper* helper = State().m_Helper.get();
    if (helper == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nINTERNAL ERROR: ZelHelper instance is not initialized.",
                                     "ComplianceCommon/conformkit/AppState", __LINE__, "Helper");
    return helper;
}

void CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>&& helper)
{
    CAppState& state = State();
    if (helper.get() == state.m_Helper.get())
        return;
    // The previous helper is freed by its own deleter, in the library that made it.
    custom_unique_ptr<ZelHelper, ZelHelper> previous(std::move(state.m_Helper));
    state.m_Helper = std::move(helper);
    previous.reset();
}

void CAppState::RemoveHelper() { Helper(custom_unique_ptr<ZelHelper, ZelHelper>()); }
bool CAppState::HelperCreated() { return State().m_Helper.get() != nullptr; }
ZelSuiteRuntimeState* CAppState::SuiteRuntimeState() { return m_sTheApp.load()->m_pSuiteRuntimeState; }
void CAppState::SuiteRuntimeState(ZelSuiteRuntimeState* state) { State().m_pSuiteRuntimeState = state; }

CTestSuiteLog* CAppState::TestSuiteLog() { return State().m_pTestSuiteLog.load(); }

void CAppState::TestSuiteLog(CTestSuiteLog* log)
{
    State().m_pTestSuiteLog = log;
    if (log == nullptr)
        return;
    CSafeString stored;
    CAppSettings* settings = AppSettings();
    bool found = settings->GetAppSetting("AppFullName", stored, ScopeUserApplication);
    if (!found || stored != settings->AppFullName())
        log->AppNameVerified(false);
}

CTestLog* CAppState::CurrentTestLog()
{
    CTestSuiteLog* suite = TestSuiteLog();
    if (suite == nullptr)
        return nullptr;
    CTestLog* log = suite->CurrentTestLog();
    return log != nullptr && log->IsOpen() ? log : nullptr;
}

CVendorInfoFile* CAppState::TestSuiteVIF() { return State().m_pTestSuiteVIF; }
void CAppState::TestSuiteVIF(CVendorInfoFile* vif) { State().m_pTestSuiteVIF = vif; }
CDOMParser* CAppState::Planreader() { return State().m_pPlanreader; }
void CAppState::Planreader(CDOMParser* parser) { State().m_pPlanreader = parser; }
CDOMParser* CAppState::VIFParser() { return State().m_pVIFParser; }
void CAppState::VIFParser(CDOMParser* parser) { State().m_pVIFParser = parser; }
ZelApp* CAppState::MainWindow() { return State().m_pMainWindow; }
void CAppState::MainWindow(ZelApp* window) { State().m_pMainWindow = window; }
ZelCustomConfiguration* CAppState::CustomConfiguration() { return State().m_pCustomConfiguration; }
void CAppState::CustomConfiguration(ZelCustomConfiguration* configuration) { State().m_pCustomConfiguration = configuration; }

EAppUIType CAppState::UIType() { return State().m_UIType; }
void CAppState::UIType(EAppUIType type) { State().m_UIType = type; }
ETestSuiteMode CAppState::TestSuiteMode() { return State().m_TestSuiteMode; }
void CAppState::TestSuiteMode(ETestSuiteMode const& mode) { State().m_TestSuiteMode = mode; }
ETestSuiteExecutionType CAppState::ExecutionType() { return State().m_ExecutionType; }
void CAppState::ExecutionType(ETestSuiteExecutionType type) { State().m_ExecutionType = type; }
ELogLevel CAppState::ZelLogVerbosityLevel() { return State().m_LogVerbosity; }
void CAppState::ZelLogVerbosityLevel(ELogLevel level) { State().m_LogVerbosity = level; }
bool CAppState::IsLogVerbosityLevel(ELogLevel level) { return State().m_LogVerbosity.load() >= level; }
unsigned int CAppState::ZelMinimumDisplayUpdateTime() { return State().m_MinimumDisplayUpdateTime; }
void CAppState::ZelMinimumDisplayUpdateTime(unsigned int milliseconds)
{
    if (CAppState* state = m_sTheApp.load())
        state->m_MinimumDisplayUpdateTime = milliseconds;
}
bool CAppState::FunctionIsExecuting() { return State().m_FunctionExecuting; }
void CAppState::FunctionIsExecuting(bool executing) { State().m_FunctionExecuting = executing; }
bool CAppState::TestSuiteExecuting() { return State().m_TestSuiteExecuting; }
void CAppState::TestSuiteExecuting(bool executing) { State().m_TestSuiteExecuting = executing; }
bool CAppState::InCertificationMode() { return State().m_CertificationMode; }
void CAppState::InCertificationMode(bool on) { State().m_CertificationMode = on; }
bool CAppState::GetDevelopmentMode() { return State().m_DevelopmentMode; }
void CAppState::SetDevelopmentMode(bool on) { State().m_DevelopmentMode = on; }
bool CAppState::IndexVerbose() { return State().m_IndexVerbose; }
void CAppState::IndexVerbose(bool on) { State().m_IndexVerbose = on; }

int CAppState::CurrentFilter() { return State().m_CurrentFilter; }
void CAppState::CurrentFilter(int index) { State().m_CurrentFilter = index; }
bool CAppState::IsCurrentFilter() { return State().m_CurrentFilter != -1; }
void CAppState::ClearFilter() { State().m_CurrentFilter = -1; }

unsigned int CAppState::ExecutableVersionMajor() { return State().m_ExecutableVersion[0]; }
unsigned int CAppState::ExecutableVersionMinor() { return State().m_ExecutableVersion[1]; }
unsigned int CAppState::ExecutableVersionPatch() { return State().m_ExecutableVersion[2]; }
unsigned int CAppState::ExecutableVersionTweak() { return State().m_ExecutableVersion[3]; }
void CAppState::SetExecutableVersion(unsigned int major, unsigned int minor, unsigned int patch, unsigned int tweak)
{
    State().m_ExecutableVersion = {major, minor, patch, tweak};
}
unsigned int CAppState::ApplicationVersionMajor() { return State().m_ApplicationVersion[0]; }
unsigned int CAppState::ApplicationVersionMinor() { return State().m_ApplicationVersion[1]; }
unsigned int CAppState::ApplicationVersionPatch() { return State().m_ApplicationVersion[2]; }
unsigned int CAppState::ApplicationVersionTweak() { return State().m_ApplicationVersion[3]; }
void CAppState::SetApplicationVersion(unsigned int major, unsigned int minor, unsigned int patch, unsigned int tweak)
{
    State().m_ApplicationVersion = {major, minor, patch, tweak};
}

void CAppState::SetArchitectureType(EArchitectureType type) { State().m_Architecture = type; }

EArchitectureType CAppState::GetArchitectureType()
{
    EArchitectureType type = State().m_Architecture;
    if (LogEnabled())
        Log()->Write(TEST_STATUS_PASS, Verbose, "Retrieving architecture: %s", type == ArchitectureARM64 ? "ARM64" : "x64");
    return type;
}

std::string CAppState::AlternateTestName() { return State().m_AlternateTestName; }
void CAppState::AlternateTestName(std::string const& name) { State().m_AlternateTestName = name; }
std::string CAppState::ProductType() { return State().m_ProductType; }
void CAppState::ProductType(std::string const& type) { State().m_ProductType = type; }
std::string CAppState::HostControllerType() { return State().m_HostControllerType; }
void CAppState::HostControllerType(std::string const& type) { State().m_HostControllerType = type; }
std::string CAppState::ReportNamePart() { return State().m_ReportNamePart; }
void CAppState::ReportNamePart(std::string const& part) { State().m_ReportNamePart = part; }
void CAppState::AppendReportNamePart(std::string const& part) { State().m_ReportNamePart += part; }
std::string CAppState::AppTitle() { return State().m_AppTitle; }
void CAppState::AppTitle(std::string const& title) { State().m_AppTitle = title; }
std::string CAppState::InitialWorkingDirectory() { return State().m_InitialWorkingDirectory; }
CSafeString CAppState::TestDescription() { return State().m_TestDescription; }
void CAppState::TestDescription(basic_sv_wrapper<char> const& description) { State().m_TestDescription = CSafeString(description); }

void CAppState::AddCommandLineArg(basic_sv_wrapper<char> const& name, basic_sv_wrapper<char> const& value)
{
    State().m_pCommandLineArgs->insert_or_assign(CSafeString(name), CSafeString(value));
}

std::optional<CSafeString> CAppState::GetCommandLineArg(basic_sv_wrapper<char> const& name)
{
    auto& args = *State().m_pCommandLineArgs;
    auto found = args.find(CSafeString(name));
    if (found == args.end())
        return std::nullopt;
    return found->second;
}
