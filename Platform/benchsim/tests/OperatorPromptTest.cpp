// The operator at the prompt seam: with its bench installed (by a test or at
// start-up) it acts out and answers the prompts of the application's prompt
// objects; a prompt no rule takes, a bench without an operator, or a bench that
// has gone, leaves the prompt to the person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppStateForTests.h"
#include "OperatorHands.h"
#include "benchsim/operator/Operator.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "conformkit/input/UserInputGUI.h"
#include "conformkit/startup/SimulatedBench.h"
#include "groundwork/QtSignaler.h"
#include "WorkingDirectory.h"

namespace {

constexpr auto kHide = gui::EAbortPromptState::Hide;
constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;

// The person at the terminal: says yes to every yes/no prompt and closes every
// information prompt, and counts them.
class Person : public QObject
{
public:
    explicit Person(CUserInputCmdLine* console = nullptr) : m_Console(console)
    {
        // The prompts come from a helper thread of the main thread, as the front ends take them.
        connect(CAppState::QtSignaler(), &CQtSignaler::BooleanChoice, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, bool* answer, sv_wrapper const&, sv_wrapper const&,
                       gui::EAbortPromptState, sv_wrapper const&) {
                    *answer = true;
                    Answered();
                },
                Qt::BlockingQueuedConnection);
        connect(CAppState::QtSignaler(), &CQtSignaler::ShowInfo, this,
                [this](EUIMode, std::uint32_t, sv_wrapper const&, bool, sv_wrapper const&, EUIEmphasis,
                       gui::EAbortPromptState, sv_wrapper const&) { Answered(); },
                Qt::BlockingQueuedConnection);
    }
    int m_Asked = 0;

private:
    void Answered()
    {
        ++m_Asked;
        if (m_Console)
            m_Console->UserInputState(EUserInputState::ClosedUserAccepted);
    }
    CUserInputCmdLine* m_Console;
};

bool AskYesNo(CUserInput& prompt, const char* text)
{
    bool answer = false;
    prompt.BooleanChoice(EUIMode::Modal, kNoTimeout, text, &answer, "", "", kHide, "");
    return answer;
}

void Tell(CUserInput& prompt, const char* text)
{
    prompt.ShowInfo(EUIMode::Modal, kNoTimeout, text, true, "", EUIEmphasis::None, kHide, "");
}

std::vector<std::string> PromptLines(Bench& bench)
{
    std::vector<std::string> lines;
    for (const BenchEvent& event :
         bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt; }))
        lines.push_back(event.text);
    return lines;
}

const std::vector<OperatorRule> kUnplugRules{
    {.pattern = "Disconnect the compliance device", .reply = OperatorReply::OK, .action = "unplug"},
    {.pattern = "Is the link up", .reply = OperatorReply::No}};

// A bench with an operator and hands:
//   [operator] 1. text "Disconnect the compliance device": unplug, then answer OK
//              2. text "Is the link up": answer No
//   [hands] "unplug"
BenchBuilder HandsOnBench()
{
    BenchBuilder builder;
    builder.operatorRules(kUnplugRules);
    builder.add(HandsPart({"unplug"}));
    return builder;
}

class ConsoleOperator : public ::testing::Test
{
protected:
    AppStateForTests m_App{std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr)};
    CUserInputCmdLine& m_Prompt = dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput());
    Person m_Person{&m_Prompt};
};

TEST_F(ConsoleOperator, ActsOutAndAnswersThePromptsItsRulesTake)
{
    ScopedBench bench = HandsOnBench().install();

    Tell(m_Prompt, "Disconnect the compliance device, then press a key.");
    EXPECT_TRUE(m_Prompt.ReturnedResult());
    EXPECT_FALSE(AskYesNo(m_Prompt, "Is the link up?"));
    EXPECT_TRUE(m_Prompt.ReturnedResult());

    EXPECT_EQ(m_Person.m_Asked, 0) << "nobody was asked";
    EXPECT_EQ(bench->find<Hands>()->calls,
              std::vector<std::string>{"unplug for \"Disconnect the compliance device, then press a key.\""});
    EXPECT_EQ(PromptLines(*bench),
              (std::vector<std::string>{
                  "information prompt \"Disconnect the compliance device, then press a key.\" raised; rule 1 matches",
                  "information prompt \"Disconnect the compliance device, then press a key.\" answered by the "
                  "operator: OK",
                  "yes/no prompt \"Is the link up?\" raised; rule 2 matches",
                  "yes/no prompt \"Is the link up?\" answered by the operator: No"}));
    EXPECT_TRUE(m_App.Logged("Show info to user: Disconnect the compliance device, then press a key."));
    EXPECT_TRUE(m_App.Logged("Boolean choice: Is the link up?"));
}

TEST_F(ConsoleOperator, LeavesAPromptNoRuleTakesToThePerson)
{
    ScopedBench bench = HandsOnBench().install();
    EXPECT_TRUE(AskYesNo(m_Prompt, "Is the cable attached?"));
    EXPECT_EQ(m_Person.m_Asked, 1);
    EXPECT_EQ(PromptLines(*bench),
              (std::vector<std::string>{
                  "yes/no prompt \"Is the cable attached?\" raised; no rule matches, the person answers",
                  "yes/no prompt \"Is the cable attached?\" answered by the person: Yes"}));
}

TEST_F(ConsoleOperator, LeavesThePromptToThePersonWhenNoModelCarriesOutTheAction)
{
    //   [operator] 1. text "Disconnect the compliance device": unplug, then answer OK   (no hands)
    ScopedBench bench = BenchBuilder().operatorRules(kUnplugRules).install();
    Tell(m_Prompt, "Disconnect the compliance device.");
    EXPECT_EQ(m_Person.m_Asked, 1);
    const std::vector<BenchEvent> refused =
        bench->events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Refused; });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, "cannot do \"unplug\" for the information prompt \"Disconnect the compliance "
                               "device.\": no model on the bench carries it out; the person answers");
}

TEST_F(ConsoleOperator, GoesWithItsBench)
{
    {
        ScopedBench bench = HandsOnBench().install();
    }
    Tell(m_Prompt, "Disconnect the compliance device.");
    EXPECT_EQ(m_Person.m_Asked, 1);
}

TEST_F(ConsoleOperator, ABenchWithoutAnOperatorChangesNothing)
{
    //   [Host] host interface 0000:00:0d.2
    ScopedBench bench = BenchBuilder().host().install();
    Tell(m_Prompt, "Disconnect the compliance device.");
    EXPECT_EQ(m_Person.m_Asked, 1);
    EXPECT_TRUE(PromptLines(*bench).empty());
}

TEST(GraphicalOperator, AnswersInThePersonsPlace)
{
    EnsureQtApplication();
    AppStateForTests app(std::make_unique<CUserInputGUI>());
    CUserInput& prompt = *CAppState::UserInput();
    Person person;
    //   [operator] 1. text "Connect the device": answer Yes
    ScopedBench bench = BenchBuilder().operatorRules({{.pattern = "Connect the device", .reply = OperatorReply::Yes}})
                            .install();
    EXPECT_TRUE(AskYesNo(prompt, "Connect the device to port 2. Connected?"));
    EXPECT_TRUE(prompt.ReturnedResult());
    EXPECT_EQ(person.m_Asked, 0);
}

// The bench that ZEL_BENCH names, made by the application's start-up.
class StartUpOperator : public ConsoleOperator
{
protected:
    ~StartUpOperator() override
    {
        (void)Bench::Install(nullptr);
        unsetenv("ZEL_BENCH");
    }
};

TEST_F(StartUpOperator, ObservesOnceTheBenchIsAttached)
{
    const ScratchFolder folder;
    const std::filesystem::path file = folder.Path() / "operator-bench.json";
    std::ofstream(file) << R"({"operator": {"rules": [{"text": "Power cycle the device", "answer": "OK"}]}})";
    setenv("ZEL_BENCH", file.c_str(), 1);

    SimulatedBench::Start();
    Tell(m_Prompt, "Power cycle the device.");

    EXPECT_EQ(m_Person.m_Asked, 0);
    ASSERT_NE(Bench::Current(), nullptr);
    EXPECT_EQ(PromptLines(*Bench::Current()).back(),
              "information prompt \"Power cycle the device.\" answered by the operator: OK");
}

} // namespace
