#include "planreader/GroupRecursiveNode.h"

#include <array>
#include <exception>
#include <limits>
#include <new>

#include "planreader/BooleanNodes.h"
#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "internal/NodeLog.h"
#include "planreader/NumericBaseNode.h"
#include "conformkit/log/TestLog.h"
#include "groundwork/UserAbort.h"
#include "planreader/Variable.h"

namespace
{

constexpr const char* kStopOnFailText = "test suite failed with stopOnFail set to true";

enum EAttribute { IterType, BreakConditionType, Iterator, From, Interval, To, Name, AttributeCount };

struct SAttributeRow {
    const char* name;
    bool numeric;
};

// In the order the attributes are logged.
constexpr std::array<SAttributeRow, AttributeCount> kAttributes{{
    {"iterType", false},
    {"breakConditionType", false},
    {"iterator", true},
    {"from", true},
    {"interval", true},
    {"to", true},
    {"name", false},
}};

struct SAttributeState {
    bool present = false;
    QString text;
    std::uint64_t value = 0;
    bool applies = true;
};

} // namespace

CGroupRecursiveNode::CGroupRecursiveNode(const pugi::xml_node& element, std::uint64_t depth, CNode* parent)
    : CGroupNode(element, depth, parent),
      m_Increment(Attribute("iterType") != QLatin1String("Decr")),
      m_StrictBreak(Attribute("breakConditionType") != QLatin1String("NonStrict")),
      m_AlwaysFalse([] { return false; }),
      m_AlwaysTrue([] { return true; }),
      m_RunOnce([this] { return std::exchange(m_PassStarted, true); }),
      m_CallCustomLoopTerminate([this] { return CallCustomLoopTerminate(); }),
      m_CheckIterator([this] {
          if (m_Increment)
              return m_StrictBreak ? m_IteratorValue >= m_To : m_IteratorValue > m_To;
          return m_StrictBreak ? m_IteratorValue <= m_To : m_IteratorValue < m_To;
      }),
      m_CallCustomIterator([this] { return CallCustomIterator(); }),
      m_SimpleIterator([this] {
          if (!CanIterate())
              return false;
          m_IteratorValue = m_Increment ? m_IteratorValue + m_Interval : m_IteratorValue - m_Interval;
          return true;
      })
{
    const std::vector<CNode*> children = m_Children;
    for (CNode* child : children) {
        const CSafeString name = child->TypeName();
        if (name == CSafeString("x:LoopTerminate")) {
            m_LoopTerminateNode = static_cast<CBooleanBaseNode*>(child);
            DetachChild(child);
        } else if (name == CSafeString("x:NextIteration")) {
            m_NextIterationNode = static_cast<CNumericBaseNode*>(child);
            DetachChild(child);
        }
    }
}

bool CGroupRecursiveNode::Iterate()
{
    if (!m_LoopIterator())
        return false;
    DoUpdateVariable("iterator", m_IteratorValue, true);
    return true;
}

bool CGroupRecursiveNode::CanIterate() const
{
    const std::uint64_t limit =
        m_IteratorVariable != nullptr ? m_IteratorVariable->MaxValue() : std::numeric_limits<std::uint64_t>::max();
    return m_Increment ? limit - m_IteratorValue >= m_Interval : m_IteratorValue >= m_Interval;
}

bool CGroupRecursiveNode::CallCustomLoopTerminate()
{
    if (m_LoopTerminateNode == nullptr)
        DoThrow<CTestSuiteException>(
            TEST_STATUS_ABORT,
            "\n%s(%d): %s:\nInternal Error: calling custom loop terminator from NULL Custom Loop Termination node.",
            ENGINE_LOCATION("CallCustomLoopTerminate"));
    return m_LoopTerminateNode->Calculate().value_or(true);
}

bool CGroupRecursiveNode::CallCustomIterator()
{
    if (m_NextIterationNode == nullptr)
        DoThrow<CTestSuiteException>(
            TEST_STATUS_ABORT, "\n%s(%d): %s:\nInternal Error: calling custom iterator from NULL Custom Iterator node.",
            ENGINE_LOCATION("CallCustomIterator"));
    const std::optional<std::uint64_t> next = m_NextIterationNode->Calculate();
    if (!next)
        return false;
    m_IteratorValue = *next;
    return true;
}

void CGroupRecursiveNode::DoUpdateVariable(const char* attribute, std::uint64_t value, bool mustExist)
{
    if (!HasAttribute(attribute))
        return;
    const QString name = Attribute(attribute);
    CVariableList& list = VariableList();
    if (list.VariableExists(name)) {
        m_IteratorVariable = &list.GetVariable(name);
        m_IteratorVariable->Set(value);
    } else if (mustExist) {
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "No such iterator: %s", ToText(name));
    }
}

void CGroupRecursiveNode::InitExecution()
{
    std::array<SAttributeState, AttributeCount> attributes;
    for (std::size_t i = 0; i < AttributeCount; ++i) {
        SAttributeState& state = attributes[i];
        state.present = HasAttribute(kAttributes[i].name);
        state.text = Attribute(kAttributes[i].name);
        if (state.present && kAttributes[i].numeric)
            state.value = ExtractValue(kAttributes[i].name);
    }
    const auto ignore = [&attributes](std::initializer_list<EAttribute> which) {
        for (EAttribute attribute : which)
            attributes[attribute].applies = false;
    };

    if (attributes[From].present)
        m_From = attributes[From].value;
    m_IteratorValue = m_From;

    bool counting = true;
    if (m_LoopTerminateNode != nullptr) {
        ignore({To, BreakConditionType});
        m_LoopTerminator = m_CallCustomLoopTerminate;
    } else if (!attributes[To].present) {
        m_LoopTerminator = m_RunOnce;
        ignore({From, To, BreakConditionType, Iterator, Interval, IterType});
        counting = false;
        if (m_NextIterationNode != nullptr) {
            m_LoopIterator = m_CallCustomIterator;
            ignore({Iterator, Interval, IterType});
        } else {
            m_LoopIterator = m_AlwaysTrue;
        }
    } else {
        m_To = attributes[To].value;
        m_LoopTerminator = m_CheckIterator;
    }

    if (counting) {
        DoUpdateVariable("iterator", m_IteratorValue, true);
        const bool reversed = m_Increment ? m_To < m_From : m_From < m_To;
        if (m_NextIterationNode != nullptr) {
            m_LoopIterator = m_CallCustomIterator;
            ignore({Iterator, Interval, IterType});
        } else if (m_LoopTerminateNode == nullptr && reversed) {
            const CSafeString name = TypeName();
            const auto from = static_cast<unsigned long long>(m_From);
            const auto to = static_cast<unsigned long long>(m_To);
            if (m_Increment)
                CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Verbose,
                                        ZelLogger::m_sBaseUngoodFormat,
                                        "\"from\" is greater than \"to\". Exiting %s main loop. (from = %llu, to = %llu)",
                                        name, from, to);
            else
                CAppState::Log()->Write(
                    static_cast<LOG_TYPE>(TEST_STATUS_PASS), Verbose, ZelLogger::m_sBaseUngoodFormat,
                    "\"from\" is less than \"to\" in decrementing mode. Exiting %s main loop. (from = %llu, to = %llu)",
                    name, from, to);
            m_LoopIterator = m_AlwaysFalse;
        } else {
            m_LoopIterator = m_SimpleIterator;
            if (attributes[Interval].present)
                m_Interval = attributes[Interval].value;
            // A step of 0 never reaches the bound: refuse it rather than loop until aborted.
            if (m_Interval == 0)
                DoThrow<CTestSuiteException>(TEST_STATUS_ABORT,
                                             "Test script error: %s '%s' has an interval of 0, so it would never end.",
                                             TypeName(), ToText(Name()));
        }
    }

    for (std::size_t i = 0; i < AttributeCount; ++i) {
        const SAttributeState& state = attributes[i];
        if (!state.present)
            continue;
        NodeLine("%s - attribute %s%s.", m_Indent, kAttributes[i].name, state.applies ? "" : " (ignored)");
        const CSafeString text = ToText(state.text);
        if (kAttributes[i].numeric)
            NodeLine("%s -   %s.", m_Indent,
                     CFormattedString("raw value: \"%s\", value: \"%lu\"", text,
                                      static_cast<unsigned long>(state.value)));
        else
            NodeLine("%s -   %s.", m_Indent, CFormattedString("value: \"%s\"", text));
    }
}

bool CGroupRecursiveNode::RunPasses(bool stopOnFail)
{
    const bool debugMode = CAppState::TestSuiteMode() == TestSuiteModeDebug;
    NodeLine("%s - Entering %s.", m_Indent, TypeName());
    bool result = true;
    while (!ShouldTerminateLoop()) {
        for (CNode* child : GetChildren()) {
            m_PassStarted = true;
            if (child == nullptr || !RunChildInDebugMode(child))
                continue;
            const bool passed = child->Execute(stopOnFail);
            result = result && passed;
            if (!passed && stopOnFail)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", kStopOnFailText);
        }
        if (debugMode || !Iterate())
            break;
    }
    NodeLine("%s - Exiting %s.", m_Indent, TypeName());
    return result;
}

bool CGroupRecursiveNode::DoExecute(bool stopOnFail)
{
    const CSafeString name = TypeName();
    m_PassStarted = false;
    NodeLine("%s - Entering %s: %s.", m_Indent, name, ToText(Name()));
    InitExecution();
    try {
        return RunPasses(stopOnFail);
    } catch (const std::bad_alloc&) {
        if (CTestLog* log = CAppState::CurrentTestLog())
            log->Close();
        throw;
    } catch (const ZelUserAbort&) {
        NodeLine("%s - Aborted by user %s.", m_Indent, name);
        throw;
    } catch (const ZelException& e) {
        NodeLine("%s - Unexpected Tarnwick failure %s.", m_Indent, name);
        if (std::string_view(e.what()) != kStopOnFailText)
            throw;
    } catch (const std::exception&) {
        NodeLine("%s - Unexpected failure %s.", m_Indent, name);
    }
    return false;
}

QString CGroupRecursiveNode::GetDiagnosticString() const
{
    if (!m_Executing)
        return CNode::GetDiagnosticString();
    return QString::fromUtf8(CFormattedString("Executing Group %s:  iterator=0x%x\n", ToText(Name()),
                                              static_cast<unsigned>(m_IteratorValue))
                                 .Text());
}
