#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <typename E>
std::string DefaultText()
{
    return E(sv_wrapper(), TEST_STATUS_FAIL).what();
}

TEST(ZelException, EmptyMessageGivesTheMostDerivedClassesText)
{
    struct Row { std::string text; const char* expected; };
    const Row rows[] = {
        {DefaultText<ZelException>(), "ZelException Thrown"},
        {DefaultText<ZelAppException>(), "ZelAppException Exception Thrown"},
        {DefaultText<ZelDOMDocException>(), "ZelDOMDocException Thrown"},
        {DefaultText<ZelParseTreeException>(), "ZelParseTreeException Thrown"},
        {DefaultText<ZelRunTimeException>(), "ZelRunTimeException Thrown"},
        {DefaultText<CTestSuiteException>(), "CTestSuiteException Thrown"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text, row.expected);
    EXPECT_STREQ(ZelException::DoMakeWhatString(sv_wrapper()).get(), "Tarnwick Exception thrown.");
    EXPECT_STREQ(ZelException::DoMakeWhatString("kept").get(), "kept");
}

TEST(ZelException, CarriesMessageAndStatusAndIsAStandardException)
{
    try {
        throw CTestSuiteException("suite broke", TEST_STATUS_FAIL);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "suite broke");
        const auto* zel = dynamic_cast<const ZelDOMDocException*>(&e);
        ASSERT_NE(zel, nullptr);
        EXPECT_EQ(zel->m_Status, TEST_STATUS_FAIL);
    }
}

TEST(ZelAppExitException, PassesStandardHandlersAndRecordsThatItWasMade)
{
    ZelAppExitException::ExceptionThrown(false);
    bool caughtAsStandard = false, caughtOwn = false;
    try {
        try {
            throw ZelAppExitException(sv_wrapper(), TEST_STATUS_ABORT);
        } catch (const std::exception&) {
            caughtAsStandard = true;
        }
    } catch (const ZelAppExitException& e) {
        caughtOwn = true;
        EXPECT_STREQ(e.what(), "ZelAppExitException request.");
        EXPECT_EQ(e.m_Status, TEST_STATUS_ABORT);
    }
    EXPECT_FALSE(caughtAsStandard);
    EXPECT_TRUE(caughtOwn);
    EXPECT_TRUE(ZelAppExitException::ExceptionThrown());
    ZelAppExitException::ExceptionThrown(false);
}

struct Thrown
{
    std::string text;
    TEST_STATUS status;
};

template <typename Throw>
Thrown Catch(Throw doThrow)
{
    try {
        doThrow();
    } catch (const ZelRunTimeException& e) {
        return {e.what(), e.m_Status};
    }
    return {"(no exception)", 0};
}

TEST(DoThrow, StatusAndDefaultTextRules)
{
    struct Row { const char* name; Thrown thrown; const char* text; TEST_STATUS status; };
    const Row rows[] = {
        {"formatted", Catch([] { DoThrow<ZelRunTimeException>(TEST_STATUS_FAIL, "bad value %u", 7u); }),
         "bad value 7", TEST_STATUS_FAIL},
        {"no status", Catch([] { DoThrow<ZelRunTimeException>("plain"); }), "plain", TEST_STATUS_ABORT},
        {"empty format ignores the status", Catch([] { DoThrow<ZelRunTimeException>(TEST_STATUS_FAIL, ""); }),
         "ZelRunTimeException Thrown", TEST_STATUS_ABORT},
        {"empty text keeps the status",
         Catch([] { DoThrow<ZelRunTimeException>(TEST_STATUS_FAIL, "%s", ""); }), "ZelRunTimeException Thrown",
         TEST_STATUS_FAIL},
        {"no indent", Catch([] {
             CIndentScope indent(3);
             DoThrow<ZelRunTimeException>(TEST_STATUS_WARNING, "\n%s(%d): %s:\n", "file.cpp", 12, "Op");
         }),
         "\nfile.cpp(12): Op:\n", TEST_STATUS_WARNING},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.thrown.text, row.text) << row.name;
        EXPECT_EQ(row.thrown.status, row.status) << row.name;
    }
}

TEST(DoThrow, FormatterRefusalReplacesTheException)
{
    EXPECT_THROW(DoThrow<ZelRunTimeException>(sv_wrapper("%s"), 5), std::runtime_error);
    try {
        DoThrow<ZelRunTimeException>(sv_wrapper("%s"), 5);
    } catch (const ZelException&) {
        FAIL() << "the refusal is not the exception that was to be thrown";
    } catch (const std::runtime_error&) {
    }
}

} // namespace
