// The bench's operator as a model: its rules, the answers they give each
// prompt kind, the actions that models register, its lines in the event log
// and its bench-file section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/operator/Operator.h"
#include "benchsim/operator/OperatorActions.h"
#include "groundwork/StandardFolders.h"
#include "OperatorHands.h"

namespace {

CPromptQuestion Asked(EPromptKind kind, std::string text, std::vector<std::string> items = {})
{
    CPromptQuestion question;
    question.kind = kind;
    question.text = std::move(text);
    question.items = std::move(items);
    return question;
}

CPromptQuestion IntegerAsked(std::uint64_t min, std::uint64_t max, std::optional<std::uint64_t> initial)
{
    CPromptQuestion question = Asked(EPromptKind::GetInteger, "Enter the lane count.");
    question.min = min;
    question.max = max;
    question.initial = initial;
    return question;
}

std::vector<std::string> Lines(Bench& bench, BenchEventKind kind)
{
    std::vector<std::string> lines;
    for (const BenchEvent& event : bench.events().select(
             [kind](const BenchEvent& e) { return e.kind == kind; }))
        lines.push_back(event.text);
    return lines;
}

TEST(OperatorRules, TheFirstRuleWhosePatternMatchesTakesThePrompt)
{
    //   [operator] 1. text "Disconnect"  2. regex "^Connect .* port [0-9]+$"  3. text "device"
    Bench bench = BenchBuilder()
                      .operatorRules({{.pattern = "Disconnect", .reply = OperatorReply::OK},
                                      {.pattern = "^Connect .* port [0-9]+$", .regex = true, .reply = OperatorReply::Yes},
                                      {.pattern = "device", .reply = OperatorReply::Cancel}})
                      .build();
    Operator& hands = *bench.find<Operator>();
    const struct {
        const char* text;
        const char* line; // the event log's line, "" when no rule matches
    } rows[] = {
        {"Disconnect the compliance device.", "rule 1 matches"},
        {"Connect the device to port 3", "rule 2 matches"},
        {"Connect the device to port 3 now", "rule 3 matches"},
        {"Remove the DEVICE", ""},
        {"disconnect the cable", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::uint64_t mark = bench.events().mark();
        const std::optional<CPromptAnswer> answer = hands.PromptRaised(Asked(EPromptKind::ShowInfo, row.text));
        const std::vector<BenchEvent> events = bench.events().events(mark);
        ASSERT_EQ(events.size(), 1u);
        if (*row.line) {
            EXPECT_TRUE(answer.has_value());
            EXPECT_NE(events[0].text.find(row.line), std::string::npos) << events[0].text;
        } else {
            EXPECT_FALSE(answer.has_value()) << "left to the person";
            EXPECT_NE(events[0].text.find("no rule matches, the person answers"), std::string::npos);
        }
    }
}

struct AnswerCase {
    const char* name;
    OperatorRule rule;
    CPromptQuestion question;
    const char* answer;  // as the event log writes it, or "" when the rule cannot answer
    const char* problem; // the start of why not
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<std::string> kSpeeds{"Gen 2", "Gen 3", "Gen 4"};

const AnswerCase kAnswerCases[] = {
    {"yes", {.pattern = "x", .reply = OperatorReply::Yes}, Asked(EPromptKind::BooleanChoice, "x"), "Yes", ""},
    {"okOnYesNo", {.pattern = "x", .reply = OperatorReply::OK}, Asked(EPromptKind::BooleanChoice, "x"), "Yes", ""},
    {"no", {.pattern = "x", .reply = OperatorReply::No}, Asked(EPromptKind::BooleanChoice, "x"), "No", ""},
    {"cancelYesNo", {.pattern = "x", .reply = OperatorReply::Cancel}, Asked(EPromptKind::BooleanChoice, "x"), "Cancel",
     ""},
    {"quit", {.pattern = "x", .reply = OperatorReply::Quit}, Asked(EPromptKind::ShowInfo, "x"), "Quit", ""},
    {"infoOk", {.pattern = "x", .reply = OperatorReply::OK}, Asked(EPromptKind::ShowInfo, "x"), "OK", ""},
    {"noOnInfoRejects", {.pattern = "x", .reply = OperatorReply::No}, Asked(EPromptKind::ShowInfo, "x"), "Cancel", ""},
    {"valueOnYesNo", {.pattern = "x", .value = 1}, Asked(EPromptKind::BooleanChoice, "x"), "",
     "a yes/no prompt takes a button"},
    {"integer", {.pattern = "x", .value = 4}, IntegerAsked(1, 10, std::nullopt), "4", ""},
    {"integerAtItsBounds", {.pattern = "x", .value = 10}, IntegerAsked(1, 10, std::nullopt), "10", ""},
    {"integerOutOfRange", {.pattern = "x", .value = 11}, IntegerAsked(1, 10, std::nullopt), "",
     "the value 11 lies outside the prompt's range 1 to 10"},
    {"integerShownValue", {.pattern = "x", .reply = OperatorReply::OK}, IntegerAsked(1, 10, 3), "OK", ""},
    {"integerNothingShown", {.pattern = "x", .reply = OperatorReply::OK}, IntegerAsked(1, 10, std::nullopt), "",
     "the integer prompt shows no value"},
    {"itemByIndex", {.pattern = "x", .value = 2}, Asked(EPromptKind::SelectItem, "x", kSpeeds), "item 2 \"Gen 4\"", ""},
    {"itemByText", {.pattern = "x", .item = "Gen 3"}, Asked(EPromptKind::SelectItem, "x", kSpeeds), "item 1 \"Gen 3\"",
     ""},
    {"itemsByText", {.pattern = "x", .item = "Gen 2"}, Asked(EPromptKind::SelectMultipleItems, "x", kSpeeds),
     "item 0 \"Gen 2\"", ""},
    {"itemIndexTooLarge", {.pattern = "x", .value = 3}, Asked(EPromptKind::SelectItem, "x", kSpeeds), "",
     "item 3 is not among the prompt's 3 items"},
    {"itemTextAbsent", {.pattern = "x", .item = "Gen 5"}, Asked(EPromptKind::SelectItem, "x", kSpeeds), "",
     "no item of the prompt reads \"Gen 5\""},
    {"selectionWithoutItem", {.pattern = "x", .reply = OperatorReply::OK}, Asked(EPromptKind::SelectItem, "x", kSpeeds),
     "", "a selection prompt needs an item"},
    {"selectionCancelled", {.pattern = "x", .reply = OperatorReply::Cancel},
     Asked(EPromptKind::SelectItem, "x", kSpeeds), "Cancel", ""},
    {"vif", {.pattern = "x", .file = "/vifs/product.xml"}, Asked(EPromptKind::PickVIF, "x"), "\"/vifs/product.xml\"",
     ""},
    {"vifs", {.pattern = "x", .file = "/vifs/product.xml"}, Asked(EPromptKind::PickVIFs, "x"),
     "\"/vifs/product.xml\"", ""},
    {"vifWithoutFile", {.pattern = "x", .reply = OperatorReply::OK}, Asked(EPromptKind::PickVIF, "x"), "",
     "a VIF picker needs a file"},
    {"vifCancelled", {.pattern = "x", .reply = OperatorReply::Cancel}, Asked(EPromptKind::PickVIF, "x"),
     "nothing picked", ""},
    {"file", {.pattern = "x", .file = "tools/pcie_traffic"}, Asked(EPromptKind::PickFile, "x"),
     "\"tools/pcie_traffic\"", ""},
    {"fileWithoutFile", {.pattern = "x", .reply = OperatorReply::OK}, Asked(EPromptKind::PickFile, "x"), "",
     "a file picker needs a file"},
    {"fileOnInteger", {.pattern = "x", .file = "/a"}, IntegerAsked(0, 5, 1), "", "an integer prompt takes a value"},
};

// Runs side by side, each with a home of its own, keep the files the operator makes apart.
TEST(OperatorFiles, AFileUnderTheHomeFolderIsFoundFromHome)
{
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(OperatorPath("~/dpcd.hex"), home + "/dpcd.hex");
    EXPECT_EQ(OperatorPath("tools/pcie_traffic"), "tools/pcie_traffic");
    EXPECT_EQ(OperatorPath("/vifs/~/a.xml"), "/vifs/~/a.xml");
    const OperatorAnswer given = AnswerPrompt({.pattern = "x", .file = "~/dpcd.hex"}, Asked(EPromptKind::PickFile, "x"));
    ASSERT_TRUE(given.answer.has_value()) << given.problem;
    EXPECT_EQ(given.answer->files, std::vector<std::string>{home + "/dpcd.hex"});
}

// A dump the operator saves for the suite to pick lies where the programs keep their own files,
// the documents folder as they find it: below the working folder while the home has none.
// Puts the home's documents folder aside for the test's life, and back after.
struct DocumentsAside {
    const std::filesystem::path documents = std::filesystem::path(std::getenv("HOME")) / "Documents";
    const std::filesystem::path aside = documents.string() + ".aside";
    const bool existed = std::filesystem::exists(documents);
    DocumentsAside()
    {
        if (existed)
            std::filesystem::rename(documents, aside);
    }
    ~DocumentsAside()
    {
        std::filesystem::remove_all(documents);
        if (existed)
            std::filesystem::rename(aside, documents);
    }
};

TEST(OperatorFiles, AFileUnderTheDocumentsFolderIsWhereTheProgramsKeepTheirFiles)
{
    const DocumentsAside none;
    const std::filesystem::path& documents = none.documents;
    const std::string named = "{documents}/Norvane Test Suite/Work Files/dpcd.hex";
    EXPECT_EQ(OperatorPath(named), "Norvane Test Suite/Work Files/dpcd.hex");
    EXPECT_EQ(OperatorPath(named), GetWorkFilesFolderPathName().std_string() + "/dpcd.hex");
    std::filesystem::create_directory(documents);
    EXPECT_EQ(OperatorPath(named), (documents / "Norvane Test Suite" / "Work Files" / "dpcd.hex").string());
    EXPECT_EQ(OperatorPath(named), GetWorkFilesFolderPathName().std_string() + "/dpcd.hex");
    const OperatorAnswer given = AnswerPrompt({.pattern = "x", .file = named}, Asked(EPromptKind::PickFile, "x"));
    ASSERT_TRUE(given.answer.has_value()) << given.problem;
    EXPECT_EQ(given.answer->files, std::vector<std::string>{OperatorPath(named)});
    EXPECT_EQ(OperatorPath("/data/{documents}/a.hex"), "/data/{documents}/a.hex") << "only at the start";
}

class OperatorAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(OperatorAnswers, FitTheKindOfPrompt)
{
    const AnswerCase& c = GetParam();
    const OperatorAnswer given = AnswerPrompt(c.rule, c.question);
    if (*c.answer) {
        ASSERT_TRUE(given.answer.has_value()) << given.problem;
        EXPECT_EQ(AnswerText(c.question, *given.answer), c.answer);
        EXPECT_EQ(given.answer->abortSuite, c.rule.reply == OperatorReply::Quit);
    } else {
        EXPECT_FALSE(given.answer.has_value());
        EXPECT_EQ(given.problem.rfind(c.problem, 0), 0u) << given.problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Operator, OperatorAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OperatorAnswers, EachKindTakesTheValuesItsPromptReads)
{
    const OperatorAnswer yes = AnswerPrompt({.pattern = "x", .reply = OperatorReply::Yes},
                                            Asked(EPromptKind::BooleanChoice, "x"));
    EXPECT_TRUE(yes.answer->choice);
    EXPECT_EQ(yes.answer->state, EUserInputState::ClosedUserAccepted);
    const OperatorAnswer no = AnswerPrompt({.pattern = "x", .reply = OperatorReply::No},
                                           Asked(EPromptKind::BooleanChoice, "x"));
    EXPECT_FALSE(no.answer->choice);
    EXPECT_EQ(no.answer->state, EUserInputState::ClosedUserAccepted) << "No answers a yes/no prompt";
    const OperatorAnswer cancel = AnswerPrompt({.pattern = "x", .reply = OperatorReply::Cancel},
                                               Asked(EPromptKind::ShowInfo, "x"));
    EXPECT_EQ(cancel.answer->state, EUserInputState::ClosedUserRejected);
    const OperatorAnswer integer = AnswerPrompt({.pattern = "x", .value = 4}, IntegerAsked(1, 10, 2));
    EXPECT_EQ(integer.answer->integer, std::optional<std::uint64_t>(4));
    const OperatorAnswer shown = AnswerPrompt({.pattern = "x", .reply = OperatorReply::OK}, IntegerAsked(1, 10, 2));
    EXPECT_FALSE(shown.answer->integer.has_value()) << "the value shown stays";
    const OperatorAnswer item = AnswerPrompt({.pattern = "x", .item = "Gen 4"},
                                             Asked(EPromptKind::SelectMultipleItems, "x", kSpeeds));
    EXPECT_EQ(item.answer->items, std::vector<std::int32_t>{2});
    EXPECT_FALSE(AnswerPrompt({.pattern = "x", .action = "unplug"}, Asked(EPromptKind::ShowInfo, "x")).answer)
        << "a rule without an answer leaves it to the person";
}

// The operator of a bench with a model that has hands, as a test builds it:
//   [operator] rules as given   [hands] "unplug", "plug"
class OperatorActing : public ::testing::Test
{
protected:
    void Build(std::vector<OperatorRule> rules, std::vector<std::string> actions = {"unplug", "plug"})
    {
        BenchBuilder builder;
        builder.operatorRules(rules);
        builder.add(HandsPart(std::move(actions)));
        m_Bench = builder.buildUnique();
        m_Operator = m_Bench->find<Operator>();
        m_Hands = m_Bench->find<Hands>();
    }
    std::vector<std::string> Lines(BenchEventKind kind) const { return ::Lines(*m_Bench, kind); }

    std::unique_ptr<Bench> m_Bench;
    Operator* m_Operator = nullptr;
    Hands* m_Hands = nullptr;
};

TEST_F(OperatorActing, AnActionReachesTheModelThatRegisteredItBeforeTheAnswer)
{
    Build({{.pattern = "Disconnect the compliance device", .reply = OperatorReply::OK, .action = "unplug",
            .arguments = {{"port", "3"}}}});
    const CPromptQuestion question = Asked(EPromptKind::ShowInfo, "Disconnect the compliance device.");

    const std::optional<CPromptAnswer> answer = m_Operator->PromptRaised(question);
    ASSERT_TRUE(answer.has_value());
    m_Operator->PromptClosed(question, *answer, true);

    EXPECT_EQ(m_Hands->calls, std::vector<std::string>{"unplug for \"Disconnect the compliance device.\""});
    EXPECT_EQ(m_Hands->arguments, (std::map<std::string, std::string>{{"port", "3"}}));
    EXPECT_EQ(answer->state, EUserInputState::ClosedUserAccepted);
    EXPECT_EQ(Lines(BenchEventKind::Prompt),
              (std::vector<std::string>{
                  "information prompt \"Disconnect the compliance device.\" raised; rule 1 matches",
                  "information prompt \"Disconnect the compliance device.\" answered by the operator: OK"}));
    EXPECT_EQ(Lines(BenchEventKind::Note),
              std::vector<std::string>{"did \"unplug\" for the information prompt \"Disconnect the compliance device.\""});
    EXPECT_TRUE(Lines(BenchEventKind::Refused).empty());
}

TEST_F(OperatorActing, ARegularExpressionHandsItsGroupsToTheAction)
{
    Build({{.pattern = "Move the device from port ([0-9]+) to port ([0-9]+)", .regex = true, .action = "plug"}});
    EXPECT_FALSE(m_Operator->PromptRaised(Asked(EPromptKind::ShowInfo, "Move the device from port 1 to port 3.")))
        << "watching only: the person answers";
    EXPECT_EQ(m_Hands->captures, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(m_Hands->calls.size(), 1u);
}

TEST_F(OperatorActing, AnActionNoModelCarriesOutIsRefusedNamingItAndThePrompt)
{
    Build({{.pattern = "Power cycle", .reply = OperatorReply::OK, .action = "power_cycle"}});
    EXPECT_FALSE(m_Operator->PromptRaised(Asked(EPromptKind::ShowInfo, "Power cycle the device.")))
        << "not done, so not answered: the person answers";
    EXPECT_EQ(Lines(BenchEventKind::Refused),
              std::vector<std::string>{"cannot do \"power_cycle\" for the information prompt \"Power cycle the "
                                       "device.\": no model on the bench carries it out; the person answers"});
}

TEST_F(OperatorActing, AHandlerThatRefusesLeavesThePromptToThePerson)
{
    Build({{.pattern = "Disconnect", .reply = OperatorReply::OK, .action = "unplug"}});
    m_Hands->refusal = "nothing is plugged into port 3";
    EXPECT_FALSE(m_Operator->PromptRaised(Asked(EPromptKind::BooleanChoice, "Disconnect the device.")));
    EXPECT_EQ(Lines(BenchEventKind::Refused),
              std::vector<std::string>{"cannot do \"unplug\" for the yes/no prompt \"Disconnect the device.\": hands "
                                       "refused: nothing is plugged into port 3; the person answers"});
}

TEST_F(OperatorActing, ARuleWhoseAnswerDoesNotFitDoesNothing)
{
    Build({{.pattern = "Disconnect", .value = 4, .action = "unplug"}});
    EXPECT_FALSE(m_Operator->PromptRaised(Asked(EPromptKind::BooleanChoice, "Disconnect the device.")));
    EXPECT_TRUE(m_Hands->calls.empty());
    ASSERT_EQ(Lines(BenchEventKind::Refused).size(), 1u);
    EXPECT_EQ(Lines(BenchEventKind::Refused)[0].rfind("rule 1 cannot answer the yes/no prompt \"Disconnect the "
                                                      "device.\": a yes/no prompt takes a button",
                                                      0),
              0u)
        << Lines(BenchEventKind::Refused)[0];
}

// A judged multiple selection is answered with the items the rule's action marks.
TEST_F(OperatorActing, AJudgedMultipleSelectionTakesTheItemsTheActionMarks)
{
    Build({{.pattern = "Mark the failed speeds", .judged = true, .action = "plug"}});
    const CPromptQuestion question = Asked(EPromptKind::SelectMultipleItems, "Mark the failed speeds.", kSpeeds);
    const std::optional<CPromptAnswer> none = m_Operator->PromptRaised(question);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->state, EUserInputState::ClosedUserAccepted);
    EXPECT_TRUE(none->items.empty());

    m_Hands->marks = {"Gen 4", "Gen 2"};
    const std::optional<CPromptAnswer> two = m_Operator->PromptRaised(question);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->items, (std::vector<std::int32_t>{2, 0}));
    EXPECT_TRUE(Lines(BenchEventKind::Refused).empty());

    m_Hands->marks = {"Gen 5"};
    EXPECT_FALSE(m_Operator->PromptRaised(question)) << "a mark the prompt does not list: the person answers";
    ASSERT_EQ(Lines(BenchEventKind::Refused).size(), 1u);
    EXPECT_EQ(Lines(BenchEventKind::Refused)[0].rfind("\"plug\" marked what the multiple-selection prompt", 0), 0u)
        << Lines(BenchEventKind::Refused)[0];

    EXPECT_FALSE(m_Operator->PromptRaised(Asked(EPromptKind::SelectItem, "Mark the failed speeds.", kSpeeds)))
        << "a single selection takes no judged answer";
    EXPECT_EQ(Lines(BenchEventKind::Refused).size(), 2u);
}

TEST_F(OperatorActing, ThePersonsAnswerIsLoggedToo)
{
    Build({});
    const CPromptQuestion question = Asked(EPromptKind::SelectItem, "Choose the link speed.", kSpeeds);
    EXPECT_FALSE(m_Operator->PromptRaised(question));
    CPromptAnswer chosen;
    chosen.items = {1};
    m_Operator->PromptClosed(question, chosen, false);
    CPromptAnswer open;
    open.state = EUserInputState::Active;
    m_Operator->PromptClosed(question, open, false);
    CPromptAnswer late;
    late.state = EUserInputState::TimedOut;
    m_Operator->PromptClosed(question, late, false);
    EXPECT_EQ(Lines(BenchEventKind::Prompt),
              (std::vector<std::string>{
                  "selection prompt \"Choose the link speed.\" raised; no rule matches, the person answers",
                  "selection prompt \"Choose the link speed.\" answered by the person: item 1 \"Gen 3\"",
                  "selection prompt \"Choose the link speed.\" stays open while the test goes on",
                  "selection prompt \"Choose the link speed.\" answered by the person: Timed Out"}));
}

TEST(OperatorActions, BelongToOneModelEach)
{
    Bench bench;
    Hands& first = bench.add<Hands>(std::vector<std::string>{"unplug"});
    EXPECT_EQ(bench.attachment<OperatorActions>().owner("unplug"), "hands");
    try {
        bench.attachment<OperatorActions>().add("unplug", first, [](const OperatorActionCall&) {});
        ADD_FAILURE() << "a second handler was taken";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "the operator action \"unplug\" belongs to hands; hands registers it too");
    }
    EXPECT_EQ(bench.attachment<OperatorActions>().names(), std::vector<std::string>{"unplug"});
}

TEST(OperatorActions, AModelMadeBeforeTheOperatorStillServesIt)
{
    //   [hands] "unplug"   then   [operator] 1. text "Disconnect": unplug
    BenchBuilder builder;
    builder.add(HandsPart({"unplug"}));
    builder.operatorRules({{.pattern = "Disconnect", .reply = OperatorReply::OK, .action = "unplug"}});
    Bench bench(builder);
    EXPECT_TRUE(bench.find<Operator>()->PromptRaised(Asked(EPromptKind::ShowInfo, "Disconnect it")));
    EXPECT_EQ(bench.find<Hands>()->calls.size(), 1u);
}

TEST(OperatorDescription, ListsTheRulesInOrder)
{
    //   [operator] four rules   [hands] "unplug"
    BenchBuilder builder;
    builder.operatorRules({{.pattern = "Disconnect", .reply = OperatorReply::OK, .action = "unplug",
                            .arguments = {{"port", "3"}}},
                           {.pattern = "^Enter", .regex = true, .value = 2},
                           {.pattern = "Power cycle", .action = "power_cycle"},
                           {.pattern = "Choose", .item = "Gen 3"}});
    builder.add(HandsPart({"unplug"}));
    const Bench bench(builder);
    std::ostringstream out;
    bench.describe(out);
    EXPECT_NE(out.str().find("  operator: 4 rules, the first that matches a prompt's text takes it; the person "
                             "answers the rest\n"
                             "    1. text \"Disconnect\": unplug (port=3), then answer OK\n"
                             "    2. regex \"^Enter\": answer 2\n"
                             "    3. text \"Power cycle\": power_cycle, then the person answers (no model carries "
                             "out \"power_cycle\")\n"
                             "    4. text \"Choose\": answer item \"Gen 3\"\n"),
              std::string::npos)
        << out.str();
}

TEST(OperatorRuleProblems, AreCaughtWhenTheBenchIsMade)
{
    const struct {
        OperatorRule rule;
        const char* problem;
    } rows[] = {
        {{.pattern = ""}, "operator rule 1 has a pattern that is empty"},
        {{.pattern = "(", .regex = true}, "operator rule 1 has a pattern that is not a regular expression: "},
        {{.pattern = std::string(1025, 'a')}, "operator rule 1 has a pattern that is longer than 1024 characters"},
        {{.pattern = "x", .value = 1, .item = "a"}, "operator rule 1 gives more than one of a value, an item and a file"},
        {{.pattern = "x", .reply = OperatorReply::Cancel, .value = 1},
         "operator rule 1 gives a value, item or file with the answer Cancel"},
        {{.pattern = "x", .action = "Power-Cycle"}, "operator rule 1 names the action \"Power-Cycle\", which is not"},
        {{.pattern = "x", .arguments = {{"port", "1"}}}, "operator rule 1 gives arguments but no action"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.problem);
        try {
            (void)BenchBuilder().operatorRules({row.rule}).build();
            ADD_FAILURE() << "made";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).rfind(row.problem, 0), 0u) << error.what();
        }
    }
}

TEST(OperatorBenchFile, ReadsEveryRuleMember)
{
    const Bench bench = BenchFile::Parse(R"({"operator": {"rules": [
        {"text": "Disconnect the compliance device", "action": "unplug", "arguments": {"port": 3, "side": "left"},
         "answer": "OK"},
        {"regex": "^Enter (.*)$", "value": "0x10"},
        {"text": "Choose", "item": "Gen 3"},
        {"text": "Select the VIF", "file": "/vifs/product.xml", "answer": "Yes"},
        {"text": "Power cycle", "action": "power_cycle"},
        {"text": "Abort", "answer": "Quit"}
    ]}})", "operator.json").build();
    const std::vector<OperatorRule> rules = bench.find<Operator>()->rules();
    ASSERT_EQ(rules.size(), 6u);
    EXPECT_EQ(rules[0].pattern, "Disconnect the compliance device");
    EXPECT_FALSE(rules[0].regex);
    EXPECT_EQ(rules[0].action, "unplug");
    EXPECT_EQ(rules[0].arguments, (std::map<std::string, std::string>{{"port", "3"}, {"side", "left"}}));
    EXPECT_EQ(rules[0].reply, OperatorReply::OK);
    EXPECT_TRUE(rules[1].regex);
    EXPECT_EQ(rules[1].value, std::optional<std::uint64_t>(16));
    EXPECT_EQ(rules[2].item, std::optional<std::string>("Gen 3"));
    EXPECT_EQ(rules[3].file, std::optional<std::string>("/vifs/product.xml"));
    EXPECT_FALSE(rules[4].answers());
    EXPECT_EQ(rules[5].reply, OperatorReply::Quit);
}

TEST(OperatorBenchFile, AnEmptySectionMakesAnOperatorThatOnlyWatches)
{
    const Bench bench = BenchFile::Parse(R"({"operator": {}})", "watch.json").build();
    ASSERT_NE(bench.find<Operator>(), nullptr);
    EXPECT_TRUE(bench.find<Operator>()->rules().empty());
    EXPECT_EQ(BenchFile::Parse("{}", "none.json").build().find<Operator>(), nullptr);
}

TEST(OperatorBenchFile, BadMembersAreNamedWithTheFile)
{
    const struct {
        const char* rules;
        const char* error;
    } rows[] = {
        {R"({"rules": {}})", "member \"operator.rules\" must be an array"},
        {R"({"rule": []})", "unknown member \"operator.rule\""},
        {R"({"rules": [{"text": "x", "answr": "OK"}]})", "unknown member \"operator.rules[0].answr\""},
        {R"({"rules": [{"answer": "OK"}]})", "member \"operator.rules[0]\" must give either \"text\" or \"regex\""},
        {R"({"rules": [{"text": "x", "regex": "x"}]})",
         "member \"operator.rules[0]\" must give either \"text\" or \"regex\""},
        {R"({"rules": [{"text": ""}]})", "member \"operator.rules[0].text\" is empty"},
        {R"({"rules": [{"regex": "[0-9"}]})", "member \"operator.rules[0].regex\" is not a regular expression: "},
        {R"({"rules": [{"text": "x", "answer": "ok"}]})",
         "member \"operator.rules[0].answer\" must be one of \"OK\", \"Yes\", \"No\", \"Cancel\", \"Quit\" and \"Judged\""},
        {R"({"rules": [{"text": "x", "value": -1}]})",
         "member \"operator.rules[0].value\" must be a whole number from 0x0 to 0xFFFFFFFFFFFFFFFF"},
        {R"({"rules": [{"text": "x", "file": ""}]})", "member \"operator.rules[0].file\" must not be empty"},
        {R"({"rules": [{"text": "x", "action": "Unplug"}]})",
         "member \"operator.rules[0].action\" must be a lower-case name such as \"power_cycle\""},
        {R"({"rules": [{"text": "x", "action": "move", "arguments": {"port": true}}]})",
         "member \"operator.rules[0].arguments.port\" must be a string or a whole number"},
        {R"({"rules": [{"text": "x", "action": "move", "arguments": {"port": 1, "port": 2}}]})",
         "member \"operator.rules[0].arguments.port\" appears twice"},
        {R"({"rules": [{"text": "x", "arguments": {"port": 1}}]})",
         "member \"operator.rules[0]\" gives arguments but no action"},
        {R"({"rules": [{"text": "x", "value": 1, "item": "a"}]})",
         "member \"operator.rules[0]\" gives more than one of a value, an item and a file"},
        {R"({"rules": [{"text": "x", "answer": "Cancel", "item": "a"}]})",
         "member \"operator.rules[0]\" gives a value, item or file with the answer Cancel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rules);
        const std::string text = std::string(R"({"operator": )") + row.rules + "}";
        try {
            (void)BenchFile::Parse(text, "hands.json").build();
            ADD_FAILURE() << "accepted";
        } catch (const BenchFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(std::string("hands.json: ") + row.error, 0), 0u) << error.what();
        }
    }
}

} // namespace
