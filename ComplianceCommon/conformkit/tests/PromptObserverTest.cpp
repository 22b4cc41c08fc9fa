// The prompt observer: told of every prompt kind when it is raised and when it
// closes; an answer it gives takes the person's place in the console and the
// graphical prompt objects alike; watching only, it leaves the person to answer.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppStateForTests.h"
#include "conformkit/input/PromptObserver.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "conformkit/input/UserInputGUI.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"
#include "groundwork/UserAbort.h"

namespace {

// Answers as told (or watches when told nothing) and records what it hears.
class ScriptedObserver : public CPromptObserver
{
public:
    std::optional<CPromptAnswer> PromptRaised(const CPromptQuestion& question) override
    {
        m_Raised.push_back(question);
        return m_Reply;
    }
    void PromptClosed(const CPromptQuestion&, const CPromptAnswer& answer, bool answeredByObserver) override
    {
        m_Closed.push_back(answer);
        m_ClosedByObserver.push_back(answeredByObserver);
    }

    std::optional<CPromptAnswer> m_Reply;
    std::vector<CPromptQuestion> m_Raised;
    std::vector<CPromptAnswer> m_Closed;
    std::vector<bool> m_ClosedByObserver;
};

class ScopedObserver
{
public:
    explicit ScopedObserver(CPromptObserver* observer) : m_Previous(InstallPromptObserver(observer)) {}
    ~ScopedObserver() { InstallPromptObserver(m_Previous); }

private:
    CPromptObserver* m_Previous;
};

// The prompts come from a helper thread of the main thread, as the front ends take them.
constexpr Qt::ConnectionType kDelivery = Qt::BlockingQueuedConnection;

// Stands in for the console front end: a person who accepts every prompt, and
// answers the pickers with one file; counts what reached it.
class PersonStandIn : public QObject
{
public:
    explicit PersonStandIn(CUserInputCmdLine& prompt) : m_Prompt(prompt)
    {
        CQtSignaler* signaler = CAppState::QtSignaler();
        connect(signaler, &CQtSignaler::BooleanChoice, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, bool* answer, sv_wrapper const&, sv_wrapper const&,
                       gui::EAbortPromptState, sv_wrapper const&) {
                    *answer = true;
                    Accept();
                }, kDelivery);
        connect(signaler, &CQtSignaler::GetInteger, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, sv_wrapper const&, std::uintptr_t* answer, ENumericBase,
                       bool, std::uintptr_t, std::uintptr_t, sv_wrapper const&, sv_wrapper const&,
                       gui::EAbortPromptState, sv_wrapper const&) {
                    *answer = 1;
                    Accept();
                }, kDelivery);
        connect(signaler, &CQtSignaler::SelectItem, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, std::vector<CSafeString> const&, std::int32_t* answer,
                       sv_wrapper const&, sv_wrapper const&, gui::EAbortPromptState, sv_wrapper const&) {
                    *answer = 0;
                    Accept();
                }, kDelivery);
        connect(signaler, &CQtSignaler::SelectMultipleItems, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, std::vector<CSafeString> const&,
                       std::vector<std::int32_t>** answer, sv_wrapper const&, sv_wrapper const&, gui::EAbortPromptState,
                       sv_wrapper const&) {
                    *answer = &m_Selection;
                    Accept();
                }, kDelivery);
        connect(signaler, &CQtSignaler::ShowInfo, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, bool, sv_wrapper const&, EUIEmphasis,
                       gui::EAbortPromptState, sv_wrapper const&) { Accept(); }, kDelivery);
        connect(signaler, &CQtSignaler::PickSingleFile, this,
                [this](sv_wrapper const&, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                    ++m_Shown;
                    return std::optional<CSafeString>(CSafeString("/person/picked.xml"));
                });
        connect(signaler, &CQtSignaler::PickMultipleFiles, this,
                [this](sv_wrapper const&, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                    ++m_Shown;
                    using Paths = std::optional<std::vector<CSafeString>>;
                    auto paths = std::make_unique<Paths>(std::vector<CSafeString>{CSafeString("/person/one.xml")});
                    return custom_unique_ptr<Paths>(paths.release(), CustomDelete<Paths>);
                });
    }

    int m_Shown = 0;

private:
    void Accept()
    {
        ++m_Shown;
        m_Prompt.UserInputState(EUserInputState::Active);
        m_Prompt.UserInputState(EUserInputState::ClosedUserAccepted);
    }

    CUserInputCmdLine& m_Prompt;
    std::vector<std::int32_t> m_Selection{1};
};

std::string Joined(const std::vector<std::int32_t>& values)
{
    std::string text;
    for (std::int32_t value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

std::string Joined(const std::vector<CSafeString>& values)
{
    std::string text;
    for (const CSafeString& value : values)
        text += (text.empty() ? "" : " ") + value.std_string();
    return text;
}

const std::vector<CSafeString> kItems{CSafeString("Gen 2"), CSafeString("Gen 3"), CSafeString("Gen 4")};
constexpr auto kHide = gui::EAbortPromptState::Hide;
constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;

// Each prompt kind, asked the way the system asks it; returns what the caller got.
using Ask = std::function<std::string(CUserInput&)>;

std::string AskYesNo(CUserInput& prompt)
{
    bool answer = false;
    prompt.BooleanChoice(EUIMode::Modal, kNoTimeout, "Disconnect the compliance device.", &answer, "", "", kHide, "");
    return answer ? "yes" : "no";
}

std::string AskInteger(CUserInput& prompt)
{
    std::uintptr_t answer = 5;
    prompt.GetInteger(EUIMode::Modal, kNoTimeout, "Enter the lane count.", "Lanes", &answer, ENumericBase::Decimal,
                      true, 10, 1, "", "", kHide, "");
    return std::to_string(answer);
}

std::string AskItem(CUserInput& prompt)
{
    std::int32_t answer = -1;
    prompt.SelectItem(EUIMode::Modal, kNoTimeout, "Choose the link speed.", kItems, &answer, "", "", kHide, "");
    return std::to_string(answer);
}

std::string AskItems(CUserInput& prompt)
{
    std::vector<std::int32_t>* answer = nullptr;
    prompt.SelectMultipleItems(EUIMode::Modal, kNoTimeout, "Choose the link speeds.", kItems, &answer, "", "", kHide,
                               "");
    return answer ? Joined(*answer) : "none";
}

std::string AskInfo(CUserInput& prompt)
{
    prompt.ShowInfo(EUIMode::Modal, kNoTimeout, "Power cycle the device.", true, "", EUIEmphasis::None, kHide, "");
    return "";
}

std::string AskVif(CUserInput& prompt)
{
    const std::optional<CSafeString> picked = prompt.PickSingleVIF("Select the VIF", "/vifs", "");
    return picked ? picked->std_string() : "none";
}

std::string AskFile(CUserInput& prompt)
{
    const std::optional<CSafeString> picked =
        prompt.PickSingleFile("Please enter path to traffic generator bat file", "", "*(*.bat)|*.bat||", "");
    return picked ? picked->std_string() : "none";
}

std::string AskVifs(CUserInput& prompt)
{
    const auto picked = prompt.PickMultipleVIFs("Select the VIFs", "/vifs", "");
    return picked && picked->has_value() ? Joined(**picked) : "none";
}

CPromptAnswer Accepted()
{
    return CPromptAnswer{};
}

CPromptAnswer Rejected()
{
    CPromptAnswer answer;
    answer.state = EUserInputState::ClosedUserRejected;
    return answer;
}

struct KindCase {
    const char* name;
    Ask ask;
    EPromptKind kind;
    const char* text;
    CPromptAnswer reply;
    const char* got;
    EUserInputState state;
    const char* logged;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

CPromptAnswer With(CPromptAnswer answer, const std::function<void(CPromptAnswer&)>& fill)
{
    fill(answer);
    return answer;
}

const std::vector<KindCase>& KindCases()
{
    static const std::vector<KindCase> cases{
        {"yes", AskYesNo, EPromptKind::BooleanChoice, "Disconnect the compliance device.",
         With(Accepted(), [](CPromptAnswer& a) { a.choice = true; }), "yes", EUserInputState::ClosedUserAccepted,
         "Boolean choice: Disconnect the compliance device."},
        {"no", AskYesNo, EPromptKind::BooleanChoice, "Disconnect the compliance device.", Accepted(), "no",
         EUserInputState::ClosedUserAccepted, "Boolean choice: Disconnect the compliance device."},
        {"integer", AskInteger, EPromptKind::GetInteger, "Enter the lane count.",
         With(Accepted(), [](CPromptAnswer& a) { a.integer = 7; }), "7", EUserInputState::ClosedUserAccepted,
         "Return integer: Enter the lane count."},
        {"integerShownValue", AskInteger, EPromptKind::GetInteger, "Enter the lane count.", Accepted(), "5",
         EUserInputState::ClosedUserAccepted, "   Lanes"},
        {"integerCancelled", AskInteger, EPromptKind::GetInteger, "Enter the lane count.",
         With(Rejected(), [](CPromptAnswer& a) { a.integer = 9; }), "5", EUserInputState::ClosedUserRejected,
         "Return integer: Enter the lane count."},
        {"item", AskItem, EPromptKind::SelectItem, "Choose the link speed.",
         With(Accepted(), [](CPromptAnswer& a) { a.items = {2}; }), "2", EUserInputState::ClosedUserAccepted,
         "Select item from list: Choose the link speed."},
        {"items", AskItems, EPromptKind::SelectMultipleItems, "Choose the link speeds.",
         With(Accepted(), [](CPromptAnswer& a) { a.items = {0, 2}; }), "0 2", EUserInputState::ClosedUserAccepted,
         "Select multiple items: Choose the link speeds."},
        {"info", AskInfo, EPromptKind::ShowInfo, "Power cycle the device.", Accepted(), "",
         EUserInputState::ClosedUserAccepted, "Show info to user: Power cycle the device."},
        {"infoCancelled", AskInfo, EPromptKind::ShowInfo, "Power cycle the device.", Rejected(), "",
         EUserInputState::ClosedUserRejected, "Show info to user: Power cycle the device."},
        {"vif", AskVif, EPromptKind::PickVIF, "Select the VIF",
         With(Accepted(), [](CPromptAnswer& a) { a.files = {"/bench/product.xml"}; }), "/bench/product.xml",
         EUserInputState::Initial, nullptr},
        {"vifNone", AskVif, EPromptKind::PickVIF, "Select the VIF", Rejected(), "none", EUserInputState::Initial,
         nullptr},
        {"file", AskFile, EPromptKind::PickFile, "Please enter path to traffic generator bat file",
         With(Accepted(), [](CPromptAnswer& a) { a.files = {"tools/pcie_traffic"}; }), "tools/pcie_traffic",
         EUserInputState::Initial, nullptr},
        {"fileNone", AskFile, EPromptKind::PickFile, "Please enter path to traffic generator bat file", Rejected(),
         "none", EUserInputState::Initial, nullptr},
        {"vifs", AskVifs, EPromptKind::PickVIFs, "Select the VIFs",
         With(Accepted(), [](CPromptAnswer& a) { a.files = {"/a.xml", "/b.xml"}; }), "/a.xml /b.xml",
         EUserInputState::Initial, nullptr},
    };
    return cases;
}

// The console prompt object with a person at the terminal and an observer.
class ObservedConsole : public ::testing::Test
{
protected:
    ObservedConsole()
        : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr)),
          m_Prompt(dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput())), m_Person(m_Prompt)
    {
        m_Prompt.UserInputState(EUserInputState::Initial);
    }

    AppStateForTests m_App;
    CUserInputCmdLine& m_Prompt;
    PersonStandIn m_Person;
    ScriptedObserver m_Observer;
    ScopedObserver m_Installed{&m_Observer};
};

class ConsolePromptObserved : public ObservedConsole, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(ConsolePromptObserved, TheObserversAnswerTakesThePersonsPlace)
{
    const KindCase& c = GetParam();
    m_Observer.m_Reply = c.reply;

    EXPECT_EQ(c.ask(m_Prompt), c.got);

    EXPECT_EQ(m_Person.m_Shown, 0) << "nobody was shown the prompt";
    EXPECT_EQ(m_Prompt.UserInputStateCurrent(), c.state);
    ASSERT_EQ(m_Observer.m_Raised.size(), 1u);
    EXPECT_EQ(m_Observer.m_Raised[0].kind, c.kind);
    EXPECT_EQ(m_Observer.m_Raised[0].text, c.text);
    ASSERT_EQ(m_Observer.m_ClosedByObserver, std::vector<bool>{true});
    EXPECT_EQ(m_Observer.m_Closed[0].state, c.reply.state);
    if (c.logged) {
        EXPECT_TRUE(m_App.Logged(c.logged)) << "the prompt's log lines stay";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ConsolePromptObserved, ::testing::ValuesIn(KindCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObservedConsole, TheQuestionCarriesWhatThePromptShows)
{
    m_Observer.m_Reply = Rejected();
    AskInteger(m_Prompt);
    AskItems(m_Prompt);

    ASSERT_EQ(m_Observer.m_Raised.size(), 2u);
    const CPromptQuestion& integer = m_Observer.m_Raised[0];
    EXPECT_EQ(integer.additionalText, "Lanes");
    EXPECT_EQ(integer.min, 1u);
    EXPECT_EQ(integer.max, 10u);
    EXPECT_EQ(integer.initial, std::optional<std::uint64_t>(5));
    EXPECT_TRUE(integer.modal);
    EXPECT_EQ(m_Observer.m_Raised[1].items, (std::vector<std::string>{"Gen 2", "Gen 3", "Gen 4"}));
}

TEST_F(ObservedConsole, TheFilePickerNamesItsFilterAndIsHeardOnce)
{
    m_Observer.m_Reply = Rejected();
    AskFile(m_Prompt);
    AskVif(m_Prompt);

    ASSERT_EQ(m_Observer.m_Raised.size(), 2u) << "a VIF picker is one prompt, not a file picker too";
    EXPECT_EQ(m_Observer.m_Raised[0].additionalText, "*(*.bat)|*.bat||");
    EXPECT_EQ(m_Observer.m_Raised[1].kind, EPromptKind::PickVIF);
}

struct WatchCase {
    const char* name;
    Ask ask;
    const char* got;
    std::function<bool(const CPromptAnswer&)> heard;
};

void PrintTo(const WatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConsolePromptWatched : public ObservedConsole, public ::testing::WithParamInterface<WatchCase>
{
};

TEST_P(ConsolePromptWatched, ThePersonAnswersAndTheObserverHearsIt)
{
    const WatchCase& c = GetParam();
    EXPECT_EQ(c.ask(m_Prompt), c.got);

    EXPECT_EQ(m_Person.m_Shown, 1);
    ASSERT_EQ(m_Observer.m_Raised.size(), 1u);
    ASSERT_EQ(m_Observer.m_ClosedByObserver, std::vector<bool>{false});
    EXPECT_EQ(m_Observer.m_Closed[0].state, EUserInputState::ClosedUserAccepted);
    EXPECT_TRUE(c.heard(m_Observer.m_Closed[0]));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ConsolePromptWatched,
    ::testing::Values(WatchCase{"yes", AskYesNo, "yes", [](const CPromptAnswer& a) { return a.choice; }},
                      WatchCase{"integer", AskInteger, "1",
                                [](const CPromptAnswer& a) { return a.integer == std::optional<std::uint64_t>(1); }},
                      WatchCase{"item", AskItem, "0",
                                [](const CPromptAnswer& a) { return a.items == std::vector<std::int32_t>{0}; }},
                      WatchCase{"items", AskItems, "1",
                                [](const CPromptAnswer& a) { return a.items == std::vector<std::int32_t>{1}; }},
                      WatchCase{"info", AskInfo, "", [](const CPromptAnswer&) { return true; }},
                      WatchCase{"vif", AskVif, "/person/picked.xml",
                                [](const CPromptAnswer& a) {
                                    return a.files == std::vector<std::string>{"/person/picked.xml"};
                                }},
                      WatchCase{"file", AskFile, "/person/picked.xml",
                                [](const CPromptAnswer& a) {
                                    return a.files == std::vector<std::string>{"/person/picked.xml"};
                                }},
                      WatchCase{"vifs", AskVifs, "/person/one.xml",
                                [](const CPromptAnswer& a) {
                                    return a.files == std::vector<std::string>{"/person/one.xml"};
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObservedConsole, WithoutAnObserverThePersonIsAsked)
{
    InstallPromptObserver(nullptr);
    EXPECT_EQ(AskYesNo(m_Prompt), "yes");
    EXPECT_EQ(AskVif(m_Prompt), "/person/picked.xml");
    EXPECT_EQ(m_Person.m_Shown, 2);
    EXPECT_TRUE(m_Observer.m_Raised.empty());
}

TEST_F(ObservedConsole, InstallingHandsBackTheObserverItReplaces)
{
    ScriptedObserver other;
    EXPECT_EQ(InstallPromptObserver(&other), &m_Observer);
    EXPECT_EQ(InstallPromptObserver(&m_Observer), &other);
}

TEST_F(ObservedConsole, WithInputOffTheObserverHearsNothing)
{
    m_Observer.m_Reply = With(Accepted(), [](CPromptAnswer& a) { a.choice = true; });
    m_Prompt.DisableInput();
    EXPECT_EQ(AskYesNo(m_Prompt), "no");
    EXPECT_TRUE(m_Observer.m_Raised.empty());
    EXPECT_TRUE(m_App.Logged("Boolean choice: Disconnect the compliance device."));
}

TEST_F(ObservedConsole, AnObserverThatQuitsAbortsTheRunAtItsNextFlush)
{
    ScopedAbortRequest abortFlags;
    ZelUserAbort::EnableUserAbort(true);
    m_Observer.m_Reply = With(Rejected(), [](CPromptAnswer& a) { a.abortSuite = true; });

    // Asked on a run thread, as a suite asks; the flush after the prompt stops it.
    bool stopped = false;
    QEventLoop loop;
    QThreadPool::globalInstance()->start([&] {
        try {
            AskInfo(m_Prompt);
        } catch (const ZelUserAbort&) {
            stopped = true;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    QThreadPool::globalInstance()->waitForDone();

    EXPECT_TRUE(stopped);
    EXPECT_EQ(m_Person.m_Shown, 0);
    EXPECT_EQ(m_Prompt.UserInputStateCurrent(), EUserInputState::ClosedUserRejected);
}

TEST(GraphicalPromptObserved, TheObserversAnswerTakesThePersonsPlace)
{
    EnsureQtApplication();
    AppStateForTests app(std::make_unique<CUserInputGUI>());
    CUserInput& prompt = *CAppState::UserInput();
    int shown = 0;
    QObject receiver;
    QObject::connect(CAppState::QtSignaler(), &CQtSignaler::BooleanChoice, &receiver,
                     [&](EUIMode, std::uint32_t, sv_wrapper const&, bool*, sv_wrapper const&, sv_wrapper const&,
                         gui::EAbortPromptState, sv_wrapper const&) { ++shown; });
    ScriptedObserver observer;
    observer.m_Reply = With(Accepted(), [](CPromptAnswer& a) { a.choice = true; });
    ScopedObserver installed(&observer);

    EXPECT_EQ(AskYesNo(prompt), "yes");
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(prompt.ReturnedResult());
    EXPECT_EQ(UIHelperBase::UserInputState().load(), EUserInputState::ClosedUserAccepted);
    EXPECT_TRUE(app.Logged("Boolean choice: Disconnect the compliance device."));
}

} // namespace
