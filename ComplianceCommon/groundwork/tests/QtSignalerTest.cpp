#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaMethod>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "groundwork_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs `emitter` on a thread of its own while the main thread serves the
// blocking queued connections; returns once the emitter has finished.
void EmitFromAnotherThread(const std::function<void()>& emitter)
{
    QEventLoop loop;
    std::thread worker([&] {
        emitter();
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

const sv_wrapper kText("text");

struct CrossThreadCase {
    const char* name;
    // Connects a handler that answers, and notes the thread it ran on.
    std::function<void(CQtSignaler&, QObject& context, Qt::HANDLE& handlerThread)> connect;
    // Emits and says whether the answer arrived.
    std::function<bool(CQtSignaler&)> emitAndCheck;
};

const CrossThreadCase kCrossThreadCases[] = {
    {"BooleanChoice answers through the pointer",
     [](CQtSignaler& s, QObject& c, Qt::HANDLE& t) {
         QObject::connect(&s, &CQtSignaler::BooleanChoice, &c,
                          [&t](EUIMode, std::uint32_t, sv_wrapper const& text, bool* answer, sv_wrapper const&,
                               sv_wrapper const&, gui::EAbortPromptState, sv_wrapper const&) {
                              t = QThread::currentThreadId();
                              *answer = text == kText;
                          },
                          Qt::BlockingQueuedConnection);
     },
     [](CQtSignaler& s) {
         bool answer = false;
         s.BooleanChoice(EUIMode::Modal, 0xFFFFFFFF, kText, &answer, "Yes", "No", gui::EAbortPromptState::Hide, "");
         return answer;
     }},
    {"GetInteger answers through the pointer",
     [](CQtSignaler& s, QObject& c, Qt::HANDLE& t) {
         QObject::connect(&s, &CQtSignaler::GetInteger, &c,
                          [&t](EUIMode, std::uint32_t, sv_wrapper const&, sv_wrapper const&, std::uintptr_t* value,
                               ENumericBase base, bool, std::uintptr_t max, std::uintptr_t min, sv_wrapper const&,
                               sv_wrapper const&, gui::EAbortPromptState, sv_wrapper const&) {
                              t = QThread::currentThreadId();
                              if (base == ENumericBase::Hexadecimal)
                                  *value = max - min;
                          },
                          Qt::BlockingQueuedConnection);
     },
     [](CQtSignaler& s) {
         std::uintptr_t value = 0;
         s.GetInteger(EUIMode::Modal, 1000, kText, "", &value, ENumericBase::Hexadecimal, false, 0x30, 0x10, "OK",
                      "Cancel", gui::EAbortPromptState::Show, "Abort");
         return value == 0x20;
     }},
    {"SelectMultipleItems hands back a list",
     [](CQtSignaler& s, QObject& c, Qt::HANDLE& t) {
         QObject::connect(&s, &CQtSignaler::SelectMultipleItems, &c,
                          [&t](EUIMode, std::uint32_t, sv_wrapper const&, std::vector<CSafeString> const& items,
                               std::vector<std::int32_t>** chosen, sv_wrapper const&, sv_wrapper const&,
                               gui::EAbortPromptState, sv_wrapper const&) {
                              t = QThread::currentThreadId();
                              static std::vector<std::int32_t> picked;
                              picked = {0, static_cast<std::int32_t>(items.size()) - 1};
                              *chosen = &picked;
                          },
                          Qt::BlockingQueuedConnection);
     },
     [](CQtSignaler& s) {
         std::vector<std::int32_t>* chosen = nullptr;
         s.SelectMultipleItems(EUIMode::Modal, 0, kText, {CSafeString("a"), CSafeString("b"), CSafeString("c")},
                               &chosen, "OK", "Cancel", gui::EAbortPromptState::Hide, "");
         return chosen && *chosen == std::vector<std::int32_t>{0, 2};
     }},
    {"PickSingleFile returns the path",
     [](CQtSignaler& s, QObject& c, Qt::HANDLE& t) {
         QObject::connect(&s, &CQtSignaler::PickSingleFile, &c,
                          [&t](sv_wrapper const&, sv_wrapper const& folder, sv_wrapper const&, sv_wrapper const&) {
                              t = QThread::currentThreadId();
                              return std::optional<CSafeString>(CSafeString(folder) + "/vif.xml");
                          },
                          Qt::BlockingQueuedConnection);
     },
     [](CQtSignaler& s) {
         const auto picked = s.PickSingleFile("Pick", "/data", "Vendor Info Files (*.xml)", "vif");
         return picked && std::string(picked->get()) == "/data/vif.xml";
     }},
    {"PickMultipleFiles returns an owning pointer",
     [](CQtSignaler& s, QObject& c, Qt::HANDLE& t) {
         QObject::connect(&s, &CQtSignaler::PickMultipleFiles, &c,
                          [&t](sv_wrapper const&, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                              t = QThread::currentThreadId();
                              return make_custom_unique<std::optional<std::vector<CSafeString>>>(
                                  std::vector<CSafeString>{CSafeString("a"), CSafeString("b")});
                          },
                          Qt::BlockingQueuedConnection);
     },
     [](CQtSignaler& s) {
         const auto picked = s.PickMultipleFiles("Pick", "", "", "files");
         return picked && picked->has_value() && (*picked)->size() == 2;
     }},
};

TEST(QtSignaler, AnswersAcrossThreads)
{
    App();
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    for (const auto& row : kCrossThreadCases) {
        SCOPED_TRACE(row.name);
        CQtSignaler signaler;
        QObject context;
        Qt::HANDLE handlerThread = nullptr;
        row.connect(signaler, context, handlerThread);
        bool answered = false;
        EmitFromAnotherThread([&] { answered = row.emitAndCheck(signaler); });
        EXPECT_TRUE(answered);
        EXPECT_EQ(handlerThread, mainThread);
    }
}

TEST(QtSignaler, WithoutReceiversResultsAreDefaultAndAnswersUntouched)
{
    CQtSignaler signaler;
    EXPECT_FALSE(signaler.AbortTestSuite(true));
    EXPECT_FALSE(signaler.PickSingleFile("", "", "", "").has_value());
    EXPECT_FALSE(signaler.PickDirectory("", "", "").has_value());
    EXPECT_FALSE(signaler.PickMultipleFiles("", "", "", ""));
    bool answer = true;
    signaler.BooleanChoice(EUIMode::Modal, 0, kText, &answer, "", "", gui::EAbortPromptState::Hide, "");
    EXPECT_TRUE(answer);
    std::int32_t index = 7;
    signaler.SelectItem(EUIMode::Modeless, 0, kText, {}, &index, "", "", gui::EAbortPromptState::Hide, "");
    EXPECT_EQ(index, 7);
}

TEST(QtSignaler, AbortAndCloseReachTheReceiver)
{
    CQtSignaler signaler;
    QObject context;
    std::vector<bool> closeArguments;
    QObject::connect(&signaler, &CQtSignaler::CloseUserInput, &context,
                     [&](bool endRun) { closeArguments.push_back(endRun); });
    QObject::connect(&signaler, &CQtSignaler::AbortTestSuite, &context, [](bool reject) { return reject; });
    signaler.CloseUserInput();
    signaler.CloseUserInput(true);
    EXPECT_EQ(closeArguments, (std::vector<bool>{false, true}));
    EXPECT_TRUE(signaler.AbortTestSuite(true));
    EXPECT_FALSE(signaler.AbortTestSuite(false));
}

TEST(QtSignaler, SignalsInMetaObjectOrder)
{
    const char* const signatures[] = {
        "RefreshDone()",
        "AbortTestSuite(bool)",
        "BooleanChoice(EUIMode,std::uint32_t,sv_wrapper,bool*,sv_wrapper,sv_wrapper,gui::EAbortPromptState,"
        "sv_wrapper)",
        "GetInteger(EUIMode,std::uint32_t,sv_wrapper,sv_wrapper,std::uintptr_t*,ENumericBase,bool,std::uintptr_t,"
        "std::uintptr_t,sv_wrapper,sv_wrapper,gui::EAbortPromptState,sv_wrapper)",
        "SelectItem(EUIMode,std::uint32_t,sv_wrapper,std::vector<CSafeString>,std::int32_t*,sv_wrapper,sv_wrapper,"
        "gui::EAbortPromptState,sv_wrapper)",
        "SelectMultipleItems(EUIMode,std::uint32_t,sv_wrapper,std::vector<CSafeString>,std::vector<std::int32_t>**,"
        "sv_wrapper,sv_wrapper,gui::EAbortPromptState,sv_wrapper)",
        "ShowInfo(EUIMode,std::uint32_t,sv_wrapper,bool,sv_wrapper,EUIEmphasis,gui::EAbortPromptState,sv_wrapper)",
        "PickSingleFile(sv_wrapper,sv_wrapper,sv_wrapper,sv_wrapper)",
        "PickDirectory(sv_wrapper,sv_wrapper,sv_wrapper)",
        "PickMultipleFiles(sv_wrapper,sv_wrapper,sv_wrapper,sv_wrapper)",
        "CloseUserInput(bool)",
        "CloseUserInput()",
        "UpdateResults()",
    };
    const QMetaObject& meta = CQtSignaler::staticMetaObject;
    EXPECT_STREQ(meta.className(), "CQtSignaler");
    const int first = QObject::staticMetaObject.methodCount();
    ASSERT_EQ(meta.methodCount() - first, static_cast<int>(std::size(signatures)));
    for (int i = 0; i < static_cast<int>(std::size(signatures)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(meta.method(first + i).methodType(), QMetaMethod::Signal);
        EXPECT_EQ(std::string(meta.method(first + i).methodSignature().constData()), signatures[i]);
    }
}

TEST(QtSignaler, RefreshHandshakeFlag)
{
    CQtSignaler signaler;
    EXPECT_FALSE(signaler.RefreshCompleted());
    signaler.SetRefreshCompleted();
    EXPECT_TRUE(signaler.RefreshCompleted());
    EXPECT_TRUE(signaler.RefreshCompleted());
    signaler.RefreshInit();
    EXPECT_FALSE(signaler.RefreshCompleted());
}

TEST(UIHelperBase, StaticsShared)
{
    // The name is the process's once given: unnamed before this test's first run only.
    static int runs = 0;
    if (runs++ == 0) {
        EXPECT_STREQ(UIHelperBase::m_AppName, "");
    }
    EXPECT_STREQ(UIHelperBase::AppName("Bench View"), "Bench View");
    EXPECT_STREQ(UIHelperBase::AppName("Other"), "Bench View");

    CQtSignaler* const registered = UIHelperBase::m_UISignaler;
    CQtSignaler signaler;
    EXPECT_EQ(UIHelperBase::QtSignaler(signaler), &signaler);
    EXPECT_EQ(UIHelperBase::m_UISignaler, &signaler);
    UIHelperBase::m_UISignaler = registered;

    auto& state = UIHelperBase::UserInputState();
    EXPECT_EQ(&state, &UIHelperBase::UserInputState());
    state = EUserInputState::TimedOut;
    EXPECT_EQ(UIHelperBase::UserInputState().load(), EUserInputState::TimedOut);
    EXPECT_EQ(&UIHelperBase::UserInputState(EUserInputState::Initial), &state);
    EXPECT_EQ(state.load(), EUserInputState::Initial);
}

TEST(UIHelperBase, UserInputStateNames)
{
    const struct {
        EUserInputState state;
        const char* name;
    } cases[] = {
        {EUserInputState::Initial, "Initial"},
        {EUserInputState::Active, "Active"},
        {EUserInputState::ClosedUserAccepted, "Closed User Accepted"},
        {EUserInputState::ClosedUserRejected, "Closed User Rejected"},
        {EUserInputState::TimedOut, "Timed Out"},
        {EUserInputState::ClosedInSoftware, "Closed In Software"},
        {EUserInputState::CreationFailed, "Creation Failed"},
        {static_cast<EUserInputState>(7), "Unknown"},
        {static_cast<EUserInputState>(-1), "Unknown"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(UserInputStateName(row.state), row.name);
}

} // namespace
