#include "EngineHarness.h"

#include "planreader/Node.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "conformkit/xml/XmlPlatform.h"

namespace plantest
{

namespace
{

// The console prompt object; the scripted slots below answer in place of the terminal.
class ScriptedInput : public CUserInputCmdLine
{
public:
    explicit ScriptedInput(CCommandLineMgr& manager) : CUserInputCmdLine(manager, nullptr) {}
};

template <typename Fn>
Fn* Resolve(QLibrary& library, const char* name)
{
    return reinterpret_cast<Fn*>(library.resolve(name));
}

} // namespace

EngineHarness::EngineHarness(ETestSuiteMode mode, ETestSuiteExecutionType type)
    : fixture(QString(BENCH_BIN_DIR) + "/libplanfixture.so")
{
    // As start-up does; the state's clean-up terminates it after the shared parsers are gone.
    InitializeXmlPlatform();
    CAppState::m_XmlInitialized = true;
    CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
    CAppState::UserInput(std::make_unique<ScriptedInput>(app.commandLineMgr).release());
    CAppState::ZelLogVerbosityLevel(Diagnostic);
    CAppState::TestSuiteMode(mode);
    CAppState::ExecutionType(type);
    ZelUserAbort::UserAbortReset();
    UIHelperBase::UserInputState(EUserInputState::Initial);
    run = std::make_unique<conformtest::SuiteRun>("Unit Suite", true);

    CQtSignaler* signaler = CAppState::QtSignaler();
    const auto finish = [this] {
        UIHelperBase::UserInputState(prompts.outcome);
        static_cast<const CUserInputCmdLine*>(CAppState::UserInput())->UserInputState(prompts.outcome);
    };
    QObject::connect(signaler, &CQtSignaler::BooleanChoice, signaler,
                     [this, finish](EUIMode, std::uint32_t timeout, sv_wrapper const& text, bool* answer, sv_wrapper const&,
                                    sv_wrapper const&, gui::EAbortPromptState, sv_wrapper const&) {
                         prompts.shown.emplace_back(CSafeString(text).std_string());
                         prompts.timeouts.push_back(timeout);
                         if (prompts.outcome == EUserInputState::ClosedUserAccepted)
                             *answer = prompts.yes;
                         finish();
                     },
                     Qt::DirectConnection);
    QObject::connect(signaler, &CQtSignaler::GetInteger, signaler,
                     [this, finish](EUIMode, std::uint32_t timeout, sv_wrapper const& text, sv_wrapper const&,
                                    std::uintptr_t* value, ENumericBase, bool, std::uintptr_t, std::uintptr_t,
                                    sv_wrapper const&, sv_wrapper const&, gui::EAbortPromptState, sv_wrapper const&) {
                         prompts.shown.emplace_back(CSafeString(text).std_string());
                         prompts.timeouts.push_back(timeout);
                         if (prompts.outcome == EUserInputState::ClosedUserAccepted)
                             *value = prompts.integer;
                         finish();
                     },
                     Qt::DirectConnection);
    QObject::connect(signaler, &CQtSignaler::ShowInfo, signaler,
                     [this, finish](EUIMode, std::uint32_t timeout, sv_wrapper const& text, bool, sv_wrapper const&,
                                    EUIEmphasis emphasis, gui::EAbortPromptState, sv_wrapper const&) {
                         prompts.shown.emplace_back(CSafeString(text).std_string());
                         prompts.timeouts.push_back(timeout);
                         prompts.emphases.push_back(emphasis);
                         finish();
                     },
                     Qt::DirectConnection);
    fixture.load();
    if (auto* reset = Resolve<void()>(fixture, "Fixture_Reset"))
        reset();
}

EngineHarness::~EngineHarness()
{
    CNode::VariableList(nullptr);
    run.reset();
    ZelUserAbort::UserAbortReset();
}

std::unique_ptr<CTestSuiteNode> EngineHarness::Build(const std::string& xml)
{
    document.load_string(xml.c_str());
    return std::make_unique<CTestSuiteNode>(document.document_element());
}

std::uint64_t EngineHarness::Recorded(std::uint64_t index)
{
    return Resolve<std::uint64_t(std::uint64_t)>(fixture, "Fixture_Recorded")(index);
}

std::uint64_t EngineHarness::RecordedCount()
{
    return Resolve<std::uint64_t()>(fixture, "Fixture_RecordedCount")();
}

std::uint64_t EngineHarness::Calls()
{
    return Resolve<std::uint64_t()>(fixture, "Fixture_CallCount")();
}

std::string Suite(const std::string& body, const std::string& variables)
{
    return "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"planfixture\" "
           "name=\"Unit\"><x:Variables>" +
           variables +
           "</x:Variables><x:InitGroup><x:Function name=\"Fixture_Noop\"/></x:InitGroup>" + body +
           "<x:ExitGroup><x:Function name=\"Fixture_Noop\"/></x:ExitGroup></x:TestSuite>";
}

} // namespace plantest
