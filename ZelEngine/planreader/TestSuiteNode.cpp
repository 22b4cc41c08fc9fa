#include "planreader/TestSuiteNode.h"

#include <exception>
#include <new>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "planreader/GroupNode.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/TestSuiteLog.h"
#include "internal/NodeLog.h"
#include "internal/PromptCalls.h"
#include "conformkit/state/ServiceHelper.h"
#include "conformkit/state/SuiteRuntimeState.h"
#include "groundwork/UserAbort.h"

namespace
{

constexpr ZelColor kRed{255, 0, 0, 255};

// The abort that stopped the run came from its record, not from the operator.
bool StoppedForItsRecord()
{
    const CTestSuiteLog* suiteLog = CAppState::TestSuiteLog();
    return suiteLog != nullptr && !suiteLog->RecordFailure().empty();
}

CFormatInfo LibraryErrorFormat(bool italic)
{
    return MakeFormat({kRed, kWhite, kNormalFontWeight, italic, true, false});
}

// The test library's bare name: "library", else the older "dll".
const char* LibraryAttribute(const pugi::xml_node& element)
{
    if (pugi::xml_attribute library = element.attribute("library"))
        return library.value();
    if (pugi::xml_attribute dll = element.attribute("dll"))
        return dll.value();
    return nullptr;
}

// A suite names its library by a bare name, found beside the application; a path could load
// code from anywhere.
bool IsBareName(std::string_view name)
{
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

std::unique_ptr<CLibWrapper> MakeLibWrapper(const pugi::xml_node& element)
{
    const char* name = element ? LibraryAttribute(element) : nullptr;
    return name != nullptr && IsBareName(name) ? std::make_unique<CLibWrapper>(CSafeString(name), true) : nullptr;
}

CSafeString LoaderDiagnostic(const CLibWrapper* library, const char* name)
{
    if (library != nullptr)
        return library->GetDiagnostic();
    return name == nullptr ? CSafeString("the suite names no library")
                           : CSafeString("a test library must be named by a bare name, without a folder");
}

// Text of the first element at the path: its own value, else its first text or CDATA child.
const char* ElementText(const pugi::xml_node& root, const char* path)
{
    const pugi::xml_node element = root.first_element_by_path(path);
    return element ? element.child_value() : "";
}

void SetPhase(std::int32_t phase)
{
    if (ZelSuiteRuntimeState* state = CAppState::SuiteRuntimeState())
        state->m_Phase = phase;
}

void RemoveLeftoverHelper()
{
    if (!CAppState::HelperCreated())
        return;
    CAppState::Log()->Error("Internal error: Global helper class not cleaned up by test suite.  Attempting cleanup now...");
    CAppState::RemoveHelper();
}

} // namespace

CTestSuiteNode::CTestSuiteNode(const pugi::xml_node& element) : CTestSuiteNode(element, MakeLibWrapper(element)) {}

CTestSuiteNode::CTestSuiteNode(const pugi::xml_node& element, std::unique_ptr<CLibWrapper>&& library)
    : CNode(element, nullptr, 0, library.get()), m_Library(std::move(library))
{
    ResetVariableList(GetVariablesNode(m_Node), m_Variables);
    if (const CVariable* mode = m_Variables.GetConfig(QStringLiteral("DEBUG_MODE"))) {
        m_HasOwnMode = true;
        m_OwnMode = static_cast<ETestSuiteMode>(mode->Value() & 0xFF);
    }
    for (CNode* child : GetChildren()) {
        const CSafeString name = child->TypeName();
        if (name == CSafeString("x:InitGroup"))
            m_InitGroup = static_cast<CGroupNode*>(child);
        else if (name == CSafeString("x:ExitGroup"))
            m_ExitGroup = static_cast<CGroupNode*>(child);
    }
    SetSelected(CAppState::TestSuiteMode() == TestSuiteModeNormal, SelectOptionDefault);
}

CTestSuiteNode::~CTestSuiteNode()
{
    CNode::VariableList(nullptr);
}

QString CTestSuiteNode::Name() const
{
    if (!m_Node)
        return {};
    const QString name = Attribute("name");
    return name.isEmpty() ? QString::fromUtf8(m_Node.name()) : name;
}

void CTestSuiteNode::EmitNodeSettings()
{
    if (m_HasOwnMode && m_OwnMode != CAppState::TestSuiteMode())
        emit UpdateTestSuiteMode(m_OwnMode, false);
    else
        emit UpdateTestSuiteMode(TestSuiteModeNormal, true);
}

pugi::xml_node CTestSuiteNode::GetVariablesNode(const pugi::xml_node& node)
{
    return node ? node.select_node("x:Variables").node() : pugi::xml_node();
}

void CTestSuiteNode::ResetVariableList(const pugi::xml_node& element, CVariableList& list)
{
    CNode::VariableList(nullptr);
    list.Clear();
    list.AddDeclarations(element, "ResetVariableList");
    CNode::VariableList(&m_Variables);
}

void CTestSuiteNode::RequireGroups() const
{
    if (!m_Node)
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "The test suite has no document to run.");
    if (m_InitGroup == nullptr || m_ExitGroup == nullptr)
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Test script error: test suite '%s' has no %s element.",
                                     ToText(Name()), m_InitGroup == nullptr ? "x:InitGroup" : "x:ExitGroup");
}

bool CTestSuiteNode::DoDiagOnly()
{
    RequireGroups();
    m_InitGroup->SetSelected(true, SelectOptionDefault);
    m_ExitGroup->SetSelected(true, SelectOptionDefault);
    bool result = true;
    for (CNode* child : GetChildren())
        result = child->DiagOnly() && result;
    m_InitGroup->SetSelected(false, SelectOptionDefault);
    m_ExitGroup->SetSelected(false, SelectOptionDefault);
    return result;
}

bool CTestSuiteNode::LoadLibrary()
{
    if (m_Library && !m_Library->IsLoaded())
        m_Library->OpenLibrary();
    if (m_Library && m_Library->IsLoaded())
        return true;
    ZelLogger& logger = *CAppState::Log();
    const char* attribute = LibraryAttribute(m_Node);
    logger.Abort("Unable to open test suite Library: %s", MakeLibraryName(attribute != nullptr ? attribute : ""));
    logger.Write(TEST_STATUS_ERROR, LibraryErrorFormat(false), "Error message: %s",
                 LoaderDiagnostic(m_Library.get(), attribute));
    const char* advice = ElementText(m_Node, "x:LibraryLoadError");
    if (*advice == '\0')
        advice = ElementText(m_Node, "x:DllLoadError");
    if (*advice != '\0')
        logger.Write(TEST_STATUS_ERROR, LibraryErrorFormat(true), "--------------------------\n%s", advice);
    return false;
}

bool CTestSuiteNode::RunInitAndGroups(bool stopOnFail)
{
    ZelLogger& logger = *CAppState::Log();
    PromptEnableInput();
    CSafeString error;
    bool initDone = false;
    bool result = true;
    try {
        for (CNode* child : GetChildren()) {
            if (child == m_ExitGroup)
                break;
            if (child == m_InitGroup) {
                SetPhase(0);
                const bool passed = child->Execute(true);
                SetPhase(1);
                initDone = true;
                if (!passed) {
                    logger.Abort("Test Suite Initialization failed.");
                    logger.Abort("Test Suite Execution failed, and stop on failure was enabled.");
                    return false;
                }
                if (CTestSuiteLog* suiteLog = CAppState::TestSuiteLog())
                    suiteLog->RunProgress(CTestSuiteLog::ERunProgress::Testing);
                continue;
            }
            // Every child counts: an earlier failure is not lifted by a later success.
            const bool passed = child->Execute(stopOnFail);
            result = result && passed;
            if (!passed && stopOnFail) {
                logger.Abort("Test Suite Execution failed, and stop on failure was enabled.");
                return false;
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        PromptEnableInput();
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        PromptEnableInput();
        throw;
    } catch (const ZelUserAbort&) {
        NodeLine("%s - Aborted %s %s.", m_Indent, StoppedForItsRecord() ? "for its record" : "by user", TypeName());
        return false;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "<unknown failure>";
    }
    if (initDone)
        logger.Abort("Test suite failed unexpectedly:\n -- %s", error);
    else
        logger.Abort("Test suite initialization failed unexpectedly:\n -- %s", error);
    logger.Error("Attempting to call cleanup functions.");
    return false;
}

bool CTestSuiteNode::RunExitGroup(bool result)
{
    SetPhase(2);
    CSafeString error;
    try {
        result = m_ExitGroup->Execute(true) && result;
    } catch (const std::bad_alloc&) {
        PromptEnableInput();
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        PromptEnableInput();
        throw;
    } catch (const ZelUserAbort&) {
        error = StoppedForItsRecord() ? "The test computer could not write the run's record."
                                      : "The user has aborted the test suite.";
        result = false;
    } catch (const std::exception& e) {
        error = e.what();
        result = false;
    } catch (...) {
        error = "<unknown failure>";
        result = false;
    }
    if (!error.empty())
        CAppState::Log()->Abort("Test suite cleanup failed unexpectedly:\n -- %s", error);
    PromptEnableInput();
    CAppState::SuiteRuntimeState(nullptr);
    return result;
}

void CTestSuiteNode::FinishRun()
{
    CAppState::SuiteRuntimeState(nullptr);
    CAppState::TestSuiteExecuting(false);
    RemoveLeftoverHelper();
}

bool CTestSuiteNode::DoExecute(bool stopOnFail)
{
    CAppState::SuiteRuntimeState(nullptr);
    CAppState::TestSuiteExecuting(true);
    try {
        RequireGroups();
        ExecutionInit();
        ResetVariableList(GetVariablesNode(m_Node), m_Variables);
        PromptEnableInput();
        bool result = LoadLibrary();
        if (result)
            result = RunExitGroup(RunInitAndGroups(stopOnFail));
        FinishRun();
        return result;
    } catch (...) {
        FinishRun();
        throw;
    }
}
