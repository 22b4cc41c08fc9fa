#include "planreader/FunctionNode.h"

#include <array>
#include <chrono>
#include <exception>
#include <ios>
#include <new>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "conformkit/startup/LibWrapper.h"
#include "internal/NodeLog.h"
#include "internal/PromptCalls.h"
#include "internal/ReportEntry.h"
#include "conformkit/log/TestLog.h"
#include "groundwork/TimeString.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"
#include "planreader/Variable.h"

namespace
{

constexpr const char* kTimeFormat = "%b %d, %Y - %H:%M:%S";

using ValueGetter = std::uint64_t (*)(const CVariableList&, const QString&);
using ReferenceGetter = void* (CVariableList::*)(const QString&) const;

struct SParameterType {
    const char* name;
    ValueGetter byValue;
    ReferenceGetter byReference;
};

// Words by value are zero-extended, never sign-extended.
const std::array<SParameterType, 6> kParameterTypes{{
    {"PVOID", [](const CVariableList& l, const QString& t) -> std::uint64_t {
         return reinterpret_cast<std::uintptr_t>(l.GetPVoid(t));
     }, &CVariableList::GetPVoidRef},
    {"BOOL", [](const CVariableList& l, const QString& t) -> std::uint64_t { return l.GetBool(t) ? 1 : 0; },
     &CVariableList::GetBoolRef},
    {"BYTE", [](const CVariableList& l, const QString& t) -> std::uint64_t { return l.GetByte(t); },
     &CVariableList::GetByteRef},
    {"SHORT", [](const CVariableList& l, const QString& t) -> std::uint64_t { return l.GetShort(t); },
     &CVariableList::GetShortRef},
    {"LONG", [](const CVariableList& l, const QString& t) -> std::uint64_t { return l.GetLong(t); },
     &CVariableList::GetLongRef},
    {"LONGLONG", [](const CVariableList& l, const QString& t) -> std::uint64_t { return l.GetLonglong(t); },
     &CVariableList::GetLonglongRef},
}};


// One entry per parameter count, each with its own fixed-size buffer.
template <std::size_t... I>
constexpr auto MakeCallTable(std::index_sequence<I...>)
{
    using Fn = bool (*)(const CFunctionNode&, const pugi::xpath_node_set&);
    return std::array<Fn, sizeof...(I)>{+[](const CFunctionNode& node, const pugi::xpath_node_set& parameters) {
        return node.DoCall<I + 1>(parameters, CStackBuffer<I + 1>{});
    }...};
}

constexpr auto kCalls = MakeCallTable(std::make_index_sequence<DADUVUVI_FUNCTION_MAX_PARAMS>{});

CFormatInfo ListingLabelFormat()
{
    CFormatInfo format = ZelLogger::m_sUnloggedFormat;
    format.m_Italic = true;
    format.m_FontWeight = kNormalFontWeight;
    return format;
}

int IndexWidth(std::size_t count)
{
    return count <= 9 ? 1 : 2;
}

} // namespace

bool IsPassedByReference(const char* passed)
{
    return std::string_view(passed) != "byVal";
}

CFunctionNode::CFunctionNode(const pugi::xml_node& element, std::uint64_t depth, CNode* parent)
    : CNode(element, parent, depth, nullptr), m_Name(Attribute("name")),
      m_IsTest(AttributeValue("type") == CSafeString("PassFailTest"))
{
    if (CLibWrapper* library = GetLibWrapper()) {
        if (!library->IsLoaded())
            library->OpenLibrary();
        const CSafeString name = ToText(m_Name);
        if (!name.empty() && library->IsLoaded())
            m_Function = reinterpret_cast<LibraryFunction>(library->GetFunction(name));
    }
}

void CFunctionNode::SetExecuting(bool executing, ERunState state)
{
    CNode::SetExecuting(executing, state);
    CAppState::FunctionIsExecuting(executing);
}

QString CFunctionNode::GetDiagnosticString() const
{
    return QString::fromUtf8(CFormattedString(" %s Function:  %s (%s)\n", AttributeValue("type"),
                                              AttributeValue("name"), AttributeValue("label"))
                                 .Text());
}

std::vector<pugi::xml_node> CFunctionNode::GetParameters() const
{
    std::vector<pugi::xml_node> parameters;
    for (const pugi::xml_node& child : m_Node.children("x:Parameter"))
        parameters.push_back(child);
    return parameters;
}

bool CFunctionNode::HasRefParam() const
{
    for (const pugi::xml_node& parameter : GetParameters())
        if (IsPassedByReference(parameter.attribute("passed").value()))
            return true;
    return false;
}

void CFunctionNode::EndFunction(ZelLogger& logger)
{
    CTestLog* log = CAppState::CurrentTestLog();
    logger.EndFunction();
    if (log != nullptr)
        IncrementRunCount(*log, m_IsTest);
}

std::uint64_t CFunctionNode::ParameterWord(const pugi::xml_node& parameter, bool& byReference) const
{
    const std::string_view type = parameter.attribute("type").value();
    const QString value = QString::fromUtf8(parameter.attribute("value").value());
    byReference = IsPassedByReference(parameter.attribute("passed").value());
    const CVariableList& list = VariableList();
    for (const SParameterType& row : kParameterTypes) {
        if (type != row.name)
            continue;
        return byReference ? reinterpret_cast<std::uintptr_t>((list.*row.byReference)(value))
                           : row.byValue(list, value);
    }
    return 0;
}

void CFunctionNode::ParameterLine(std::size_t number, std::size_t count, const pugi::xml_node& parameter,
                                  bool listing) const
{
    const char* name = parameter.attribute("name").value();
    const char* type = parameter.attribute("type").value();
    const char* passed = parameter.attribute("passed").value();
    const char* value = parameter.attribute("value").value();
    const auto index = static_cast<unsigned>(number);
    if (listing)
        CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, ZelLogger::m_sUnloggedFormat,
                                "    Parameter % *u - Name: %s, Type: %s, Passed by: %s, Value: %s",
                                IndexWidth(count), index, name, type, passed, value);
    else
        CAppState::Log()->PrintLnOnly(Detailed, "  Parameter % *u - Name: %s, Type: %s, Passed by: %s, Value: %s",
                                      IndexWidth(count), index, name, type, passed, value);
}

void CFunctionNode::AnnounceCall() const
{
    ZelLogger* logger = CAppState::Log();
    logger->m_TestStatus = TEST_STATUS_PASS;
    logger->PrintLnOnly(Detailed, "Calling function: %s", ToText(m_Name));
}

bool CFunctionNode::ShouldCall(bool byReference) const
{
    FlushOutput(true);
    if (byReference && CAppState::TestSuiteMode() != TestSuiteModeDebug)
        return true;
    return CAppState::ExecutionType() == ExecutionTypeNormal;
}

void CFunctionNode::TimeLine(const char* format) const
{
    const CFormattedString text(format, MakeTimeString(kTimeFormat, std::chrono::system_clock::now()));
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed, ZelLogger::m_sDefaultInfoFormat, "%s",
                            text);
}

bool CFunctionNode::CallWithParameters(const pugi::xpath_node_set& parameters) const
{
    const std::size_t count = parameters.size();
    if (count > DADUVUVI_FUNCTION_MAX_PARAMS)
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT,
            "\n%s(%d): %s:\nFunction %s takes too many parameters.  Update CFunctionNode::DoCall() and "
            "CFunctionNode::DoExecute() to allow more parameters. (Actual: %lu, max: %lu",
            ENGINE_LOCATION("DoExecute"), ToText(m_Name), static_cast<unsigned long>(count),
            static_cast<unsigned long>(DADUVUVI_FUNCTION_MAX_PARAMS));
    if (count == 0)
        return m_Function();
    return kCalls[count - 1](*this, parameters);
}

bool CFunctionNode::DoExecute(bool)
{
    ZelLogger& logger = *CAppState::Log();
    const CSafeString name = ToText(m_Name);
    const CSafeString label = AttributeValue("label");
    const CSafeString typeName = TypeName();
    NodeLine("%s - Entering %s: %s (%s).", m_Indent, typeName, label, name);
    const CSafeString displayLabel = label.empty() ? name : label;
    OpenReportEntry(displayLabel.get(), m_IsTest);
    logger.BeginFunction();
    if (CTestLog* log = CAppState::CurrentTestLog())
        log->StartTime(std::chrono::system_clock::now());

    if (m_Function == nullptr) {
        // A test that cannot start itself gets its heading here, so that the console shows the
        // message, and the stop line that follows, under this test and not the one before.
        if (m_IsTest)
            logger.StartTest(displayLabel);
        logger.Abort("Couldn't find function: %s.", name);
        EndFunction(logger);
        return false;
    }
    logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed, ZelLogger::m_sDefaultInfoFormat,
                 "Executing function: %s.", name);

    CFormattedString errorText("");
    bool returned = false;
    bool result = false;
    try {
        result = CallWithParameters(RunQuery("x:Parameter"));
        returned = true;
        if (CTestLog* log = CAppState::CurrentTestLog())
            log->m_FunctionReturned = true;
    } catch (const std::bad_alloc&) {
        if (CTestLog* log = CAppState::CurrentTestLog())
            log->Close();
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        if (CTestLog* log = CAppState::CurrentTestLog())
            log->Close();
        throw;
    } catch (const ZelUserAbort&) {
        EndFunction(logger);
        OpenSeparatorEntry();
        PromptCloseDialog();
        throw;
    } catch (const std::ios_base::failure& e) {
        errorText = CFormattedString("Unexpected iostream failure: %s", e.what());
    } catch (const ZelException& e) {
        errorText = CFormattedString("Unexpected Tarnwick failure: %s", e.what());
    } catch (const std::exception& e) {
        errorText = CFormattedString("Unexpected failure: %s", e.what());
    } catch (...) {
        errorText = CFormattedString("FUNCTION '%s' ENCOUNTERED AN UNEXPECTED ERROR.  ABORTING.\n", name);
    }

    if (!returned) {
        logger.Write(TEST_STATUS_ABORT, "%s", errorText);
        logger.Abort("Test suite function '%s' has aborted unexpectedly.", name);
        result = false;
    }
    EndFunction(logger);
    logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Diagnostic, ZelLogger::m_sDefaultInfoFormat,
                 "%s return status: 0x%08X.", name, static_cast<unsigned>(logger.TestStatus()));
    OpenSeparatorEntry();
    NodeLine("%s - Exiting %s: %s (%s).", m_Indent, typeName, label, name);
    PromptCloseDialog();
    return result;
}

bool CFunctionNode::DoDiagOnly()
{
    ZelLogger& logger = *CAppState::Log();
    const CSafeString name = ToText(m_Name);
    const CSafeString label = AttributeValue("label");
    const CSafeString display = label.empty() ? name : label;
    const CFormatInfo& plain = *ZelLogger::GetDefaultFormat(TEST_STATUS_PASS);
    logger.m_TestStatus = TEST_STATUS_PASS;
    logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS) | LOG_TYPE_NO_NEWLINE, Normal, ZelLogger::m_sUnloggedFormat,
                 "Calling function: %s", name);
    if (!(display == name))
        logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, ListingLabelFormat(), " (%s)", display);
    else
        logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, plain, "");
    if (m_Function == nullptr) {
        logger.Error("Couldn't find function: %s.", name);
        return false;
    }
    const pugi::xpath_node_set parameters = RunQuery("x:Parameter");
    if (parameters.empty())
        logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, ZelLogger::m_sUnloggedFormat,
                     "    - no parameters");
    std::size_t number = 0;
    for (const pugi::xpath_node& parameter : parameters)
        ParameterLine(++number, parameters.size(), parameter.node(), true);
    logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, plain, "");
    return true;
}
