// The request record: reading responses, framing failures, the broken connection, request
// size limits, and the result conversions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NestedText.h"
#include "ScriptedPeer.h"
#include "TracelinkHarness.h"
#include "groundwork/JsonNesting.h"
#include "groundwork/ZelException.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/protocol/RemoteLecroyCommand.h"
#include "tracelink/protocol/ResultConversions.h"
#include "tracelink/remote/ApiInterface.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbTrace.h"

namespace
{
using tracelinktest::TracelinkHarness;

const CSocketBudget kRemoteCommandShortBudget{std::chrono::milliseconds(50), 4};

std::string Thrown(const std::function<void()>& action, TEST_STATUS* status = nullptr)
{
    try {
        action();
    } catch (const ZelException& error) {
        if (status != nullptr)
            *status = error.Status();
        return error.what();
    } catch (const std::exception& error) {
        return std::string("other exception: ") + error.what();
    }
    return "<nothing thrown>";
}

class RemoteCommandTest : public ::testing::Test
{
protected:
    std::shared_ptr<CAnalyzerSocket> Connect(const ScriptedPeer& peer)
    {
        return std::make_shared<CAnalyzerSocket>(CSafeString("127.0.0.1"), peer.Port(), kRemoteCommandShortBudget);
    }

    TracelinkHarness m_harness;
};

struct ReadRow {
    const char* label;
    const char* response;
    std::string text;
    bool success;
    // The fail message the reading logs, or nothing.
    const char* logged;
};

TEST_F(RemoteCommandTest, ResultsReadAsTextByTheReadingRules)
{
    const std::vector<ReadRow> rows = {
        {"string", R"({"result": "abc"})", "abc", true, nullptr},
        {"nested strings in document order", R"({"result": {"value": [["one"], {"value": "two"}, "three"]}})",
         "one two three", true, nullptr},
        {"missing", R"({"other": 1})", "", false, "Result field in response not found."},
        {"number", R"({"result": 5})", "", false, "Result is an unknown format."},
        {"object with a number", R"({"result": {"value": 5}})", "", false, "Result value cannot be parsed as string."},
        {"failure inside an array is not passed up", R"({"result": {"value": [5]}})", "", true,
         "Result value cannot be parsed as string."},
        {"array stops at a number", R"({"result": ["first", 2, "third"]})", "first", false,
         "Result value cannot be parsed as string."},
        {"object without value", R"({"result": {"v": "x"}})", "", false, "Result value not found."},
        {"trailing white space", "{\"result\": \"ok\"} \t\r\n", "ok", true, nullptr},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.label);
        m_harness.Clear();
        RemoteLecroyCommand command;
        command.readResponseText(row.response, std::strlen(row.response));
        CSafeString text("left over");
        EXPECT_EQ(command.getResponseResult(text), row.success);
        EXPECT_EQ(text.std_string(), row.text);
        if (row.logged != nullptr) {
            EXPECT_TRUE(m_harness.Logged(TEST_STATUS_FAIL, row.logged));
        } else {
            EXPECT_FALSE(m_harness.Logged(TEST_STATUS_FAIL, "Result"));
        }
    }
}

TEST_F(RemoteCommandTest, ReturnedParametersAreReadByPositionWithinTheirCount)
{
    RemoteLecroyCommand command;
    const std::string response = R"({"parameters": [{"value": "a"}, "not an object"]})";
    command.readResponseText(response.data(), response.size());
    ASSERT_EQ(command.responseParameterCount(), 2u);
    CSafeString text;
    EXPECT_TRUE(command.getResponseParameter(0, text));
    EXPECT_EQ(text.std_string(), "a");
    EXPECT_FALSE(command.getResponseParameter(1, text));
    EXPECT_TRUE(m_harness.Logged(TEST_STATUS_FAIL, "Result value not found."));
    EXPECT_FALSE(command.getResponseParameter(2, text));
    EXPECT_TRUE(m_harness.Logged(TEST_STATUS_FAIL, "Index out of range: 2 > 2"));

    for (const char* without : {R"({"result": "1"})", R"({"parameters": {"value": "1"}})"}) {
        RemoteLecroyCommand other;
        other.readResponseText(without, std::strlen(without));
        EXPECT_EQ(other.responseParameterCount(), 0u) << without;
    }
}

struct RefusedRow {
    const char* label;
    std::string response;
    std::string message;
};

TEST_F(RemoteCommandTest, ResponsesThatCannotBeTakenThrowWithTheAbortStatus)
{
    const std::vector<RefusedRow> rows = {
        {"a second value", R"({"result": "1"} {})",
         "Response JSON parse error: The document root must not be followed by other values. (offset 16)"},
        {"cut short", R"({"result": "1")",
         "Response JSON parse error: Missing a comma or '}' after an object member. (offset 14)"},
        {"error and result", R"({"result": "1", "error": "no such unit"})", "Lecroy API failed: no such unit"},
        {"error that is a number", R"({"error": 12})", "Lecroy API failed: Unknown Error"},
        {"not an object", R"(["result"])", "Lecroy response is not a JSON object."},
        // At the limit a response is read as any other; past it, it is refused at its first bracket
        // past the limit, however deep it goes.
        {"nested at the limit",
         "{\"error\": \"read\", \"parameters\": " + benchtest::NestedJson(kMaxJsonNesting - 1, true) + "}",
         "Lecroy API failed: read"},
        {"nested past the limit", "{\"parameters\": " + benchtest::NestedJson(kMaxJsonNesting, true) + "}",
         "Lecroy response nests deeper than 64 levels (offset 78)."},
        {"objects nested very deep", benchtest::NestedJson(benchtest::kVeryDeep, false),
         "Lecroy response nests deeper than 64 levels (offset 320)."},
        {"arrays nested very deep", benchtest::NestedJson(benchtest::kVeryDeep, true),
         "Lecroy response nests deeper than 64 levels (offset 64)."},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.label);
        RemoteLecroyCommand command;
        TEST_STATUS status = 0;
        EXPECT_EQ(Thrown([&] { command.readResponseText(row.response.data(), row.response.size()); }, &status),
                  row.message);
        EXPECT_EQ(status, 0x40000000u);
    }
}

TEST_F(RemoteCommandTest, AZeroLengthOrAnErrorLeavesTheConnectionInStep)
{
    ScriptedPeer peer({{std::string(4, '\0')},
                       ScriptedPeer::Answer("not json"),
                       ScriptedPeer::Answer(R"({"error": "busy"})"),
                       ScriptedPeer::Answer(R"({"result": "T"})")});
    auto socket = Connect(peer);
    IUsbTrace12 trace(socket, 4);
    EXPECT_EQ(Thrown([&] { trace.GetName(); }), "Lecroy response json string is length zero.");
    EXPECT_EQ(Thrown([&] { trace.GetName(); }), "Response JSON parse error: Invalid value. (offset 1)");
    EXPECT_EQ(Thrown([&] { trace.GetName(); }), "Lecroy API failed: busy");
    EXPECT_EQ(trace.GetName().std_string(), "T");
    EXPECT_FALSE(socket->broken());
}

struct BrokenRow {
    const char* label;
    ScriptedPeer::Reply reply;
    // The first failure, which every later request names.
    std::string failure;
};

TEST_F(RemoteCommandTest, AFailureInsideAFrameBreaksTheConnectionForEveryLaterRequest)
{
    const std::string tooLong{'\x01', '\x00', '\x00', '\x01'};
    const std::vector<BrokenRow> rows = {
        {"silent peer", {}, "Could not receive all data from socket (received 0 bytes/4 bytes) (timeout 40 sec/40 sec)"},
        {"closed in the middle of a reply", {ScriptedPeer::Framed(R"({"result": "T"})").substr(0, 9), true},
         "Could not receive all data from socket (received 5 bytes/15 bytes) (timeout 40 sec/40 sec)"},
        {"length above 16 MiB", {tooLong + "{}"}, "Lecroy response length 16777217 is above the limit of 16777216 bytes."},
    };
    for (const BrokenRow& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<ScriptedPeer::Reply> replies;
        if (!row.reply.bytes.empty())
            replies.push_back(row.reply);
        ScriptedPeer peer(replies);
        auto socket = Connect(peer);
        IUsbTrace12 trace(socket, 4);
        EXPECT_EQ(Thrown([&] { trace.GetName(); }), row.failure);
        EXPECT_TRUE(socket->broken());

        // Another proxy on the same connection sends nothing more.
        TEST_STATUS status = 0;
        EXPECT_EQ(Thrown([&] { CApiInterface(socket).DestroyInstance(); }, &status),
                  "Analyzer connection lost: " + row.failure);
        EXPECT_EQ(status, 0x40000000u);
        EXPECT_EQ(peer.Requests().size(), 1u);
    }
}

// A request's text grows one byte for each byte of a plain file text.
std::size_t RequestLength(ScriptedPeer& peer, IUsbAnalyzer22& analyzer, std::size_t data)
{
    analyzer.WriteUserFile(1, std::string(data, 'a'));
    return peer.Requests().back().size();
}

TEST_F(RemoteCommandTest, RequestsUpToTheFrameLimitGoOutAndLongerOnesAreRefused)
{
    ScriptedPeer peer({ScriptedPeer::Answer("{}"), ScriptedPeer::Answer("{}"), ScriptedPeer::Answer("{}")});
    auto socket = Connect(peer);
    IUsbAnalyzer22 analyzer(socket, 2);
    const std::size_t base = RequestLength(peer, analyzer, 0);
    const std::size_t largest = 65535 - base;

    EXPECT_EQ(RequestLength(peer, analyzer, largest), 65535u);
    const std::string frame = peer.Frames().back();
    EXPECT_EQ(frame.size(), 65542u);
    EXPECT_EQ(frame.substr(5, 2), "\xFF\xFF");

    TEST_STATUS status = 0;
    EXPECT_EQ(Thrown([&] { analyzer.WriteUserFile(1, std::string(largest + 1, 'a')); }, &status),
              "Lecroy request of 65536 bytes is longer than a request frame allows (65535 bytes).");
    EXPECT_EQ(status, 0x40000000u);
    // Nothing went out, so the connection is still in step.
    EXPECT_FALSE(socket->broken());
    EXPECT_EQ(RequestLength(peer, analyzer, 1), base + 1);
}

struct ConversionRow {
    const char* text;
    std::function<std::string(const CSafeString&)> convert;
    std::string outcome;
};

TEST_F(RemoteCommandTest, ResultConversionsReadLeadingDecimalNumbers)
{
    const auto u64 = [](const CSafeString& t) { return std::to_string(ResultToUInt64(t)); };
    const auto i64 = [](const CSafeString& t) { return std::to_string(ResultToInt64(t)); };
    const auto i32 = [](const CSafeString& t) { return std::to_string(ResultToInt(t)); };
    const std::vector<ConversionRow> rows = {
        {"18446744073709551615", u64, "18446744073709551615"},
        {"18446744073709551616", u64, "out of range: 18446744073709551616"},
        {"", u64, "invalid argument: "},
        {" 42abc", i64, "42"},
        {"-9223372036854775808", i64, "-9223372036854775808"},
        {"9223372036854775808", i64, "out of range: 9223372036854775808"},
        {"2147483647", i32, "2147483647"},
        {"2147483648", i32, "out of range: 2147483648"},
        {"-2147483649", i32, "out of range: -2147483649"},
        {"x1", i32, "invalid argument: x1"},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.text);
        std::string outcome;
        TEST_STATUS status = 0;
        try {
            outcome = row.convert(CSafeString(row.text));
        } catch (const ZelException& error) {
            outcome = error.what();
            status = error.Status();
            EXPECT_EQ(status, 0x40000000u);
        }
        EXPECT_EQ(outcome, row.outcome);
    }
}
} // namespace
