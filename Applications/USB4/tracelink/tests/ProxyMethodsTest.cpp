// Every proxy method against a scripted peer: the request it sends (checked against the
// protocol's request form), the reply it gets, what it returns.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedPeer.h"
#include "TracelinkHarness.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/remote/ApiInterface.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbRecOptions.h"
#include "tracelink/remote/IUsbTrace.h"
#include "tracelink/remote/IVScriptEngine.h"

namespace
{
using tracelinktest::TracelinkHarness;
using Parameters = std::vector<std::pair<std::string, std::string>>;

constexpr std::uint64_t kObjectId = 7;
const CSocketBudget kShortBudget{std::chrono::milliseconds(50), 4};

struct Proxies {
    explicit Proxies(const std::shared_ptr<CAnalyzerSocket>& socket)
        : api(socket), analyzer(socket, kObjectId), trace(socket, kObjectId), options(socket, kObjectId),
          engine(socket, kObjectId)
    {
    }
    CApiInterface api;
    IUsbAnalyzer22 analyzer;
    IUsbTrace12 trace;
    IUsbRecOptions2 options;
    IVScriptEngine engine;
};

struct MethodRow {
    const char* name;
    bool apiFunction;
    bool asks;
    Parameters parameters;
    const char* reply;
    std::function<std::string(Proxies&)> call;
    std::string returns;
};

std::string Text(const rapidjson::Value& value) { return {value.GetString(), value.GetStringLength()}; }

std::string Pair(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

const std::vector<MethodRow>& MethodRows()
{
    static const std::vector<MethodRow> rows = {
        {"CreateInstance", true, false, {}, R"({"result": "12"})",
         [](Proxies& p) { return std::to_string(p.api.CreateInstance()); }, "12"},
        {"Cleanup", true, false, {}, R"({"result": "ignored"})",
         [](Proxies& p) { p.api.DestroyInstance(); return std::string(); }, ""},
        {"StartRecording", false, false, {{"VT_BSTR", "DO_NOT_CHANGE_RECORDING_OPTIONS"}}, "{}",
         [](Proxies& p) { p.analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS"); return std::string(); }, ""},
        {"StopRecording", false, false, {{"VT_I4", "1"}}, "{}",
         [](Proxies& p) { p.analyzer.StopRecording(1); return std::string(); }, ""},
        {"StopRecording", false, false, {{"VT_I4", "-1"}}, "{}",
         [](Proxies& p) { p.analyzer.StopRecording(-1); return std::string(); }, ""},
        {"SetInformationString", false, true, {{"VT_BSTR", "key"}, {"VT_I4", "1"}}, "{}",
         [](Proxies& p) { p.analyzer.SetInformationString("key", 1); return std::string(); }, ""},
        {"OpenFile", false, true, {{"VT_BSTR", "C:\\T\\t.usb"}}, R"({"result": "99"})",
         [](Proxies& p) { return std::to_string(p.analyzer.OpenFile("C:\\T\\t.usb")); }, "99"},
        {"GetRecordingOptions", false, true, {}, R"({"result": "5"})",
         [](Proxies& p) { return std::to_string(p.analyzer.GetRecordingOptions()); }, "5"},
        {"GetVersion", false, true, {{"VT_INT", "255"}}, R"({"result": "4294967297"})",
         [](Proxies& p) { return std::to_string(p.analyzer.GetVersion(255)); }, "1"},
        {"UsbUnplugPlug", false, false, {}, "{}",
         [](Proxies& p) { p.analyzer.UsbUnplugPlug(); return std::string(); }, ""},
        {"StopRecordingAndWaitForTrace", false, true, {}, R"({"result": "31"})",
         [](Proxies& p) { return std::to_string(p.analyzer.StopRecordingAndWaitForTrace()); }, "31"},
        {"BindUnit", false, false, {{"VT_I2", "0"}}, "{}",
         [](Proxies& p) { p.analyzer.BindUnit(0); return std::string(); }, ""},
        {"BindUnit", false, false, {{"VT_I2", "65535"}}, "{}",
         [](Proxies& p) { p.analyzer.BindUnit(65535); return std::string(); }, ""},
        {"GetHardwareInfo", false, true, {}, R"({"result": "17"})",
         [](Proxies& p) { return std::to_string(p.analyzer.GetHardwareInfo()); }, "17"},
        {"GetHardwareInfo", false, true, {}, R"({"result": "-1"})",
         [](Proxies& p) { return std::to_string(p.analyzer.GetHardwareInfo()); }, "-1"},
        {"ApplyRecordingOptions", false, false, {{"VT_BSTR", "C:\\r.rec"}}, "{}",
         [](Proxies& p) { p.analyzer.ApplyRecordingOptions("C:\\r.rec"); return std::string(); }, ""},
        {"StartUSB4Generation", false, false, {{"VT_BSTR", "C:\\g.usb4g"}}, "{}",
         [](Proxies& p) { p.analyzer.StartUSB4Generation("C:\\g.usb4g"); return std::string(); }, ""},
        {"StopUSB4Generation", false, false, {}, "{}",
         [](Proxies& p) { p.analyzer.StopUSB4Generation(); return std::string(); }, ""},
        {"ResumeUSB4Generation", false, false, {}, "{}",
         [](Proxies& p) { p.analyzer.ResumeUSB4Generation(); return std::string(); }, ""},
        {"WaitForUSB4GenerationIdle", false, false, {{"VT_I4", "3000"}, {"VT_VARIANT", "5"}, {"VT_VARIANT", "0"}},
         R"({"parameters": [{"value": "0"}, {"value": "250"}, {"value": "-1"}]})",
         [](Proxies& p) {
             int used = 5, done = 0;
             p.analyzer.WaitForUSB4GenerationIdle(3000, &used, &done);
             return Pair(used, done);
         },
         "250,-1"},
        {"WaitForUSB4GenerationPauseTag", false, false,
         {{"VT_I4", "1000"}, {"VT_VARIANT", "1"}, {"VT_VARIANT", "2"}, {"VT_VARIANT", "3"}},
         R"({"parameters": [{"value": "1000"}, {"value": "40"}, {"value": "2"}, {"value": "1"}]})",
         [](Proxies& p) {
             int spent = 1, tag = 2, done = 3;
             p.analyzer.WaitForUSB4GenerationPauseTag(1000, spent, tag, done);
             return Pair(spent, tag) + "," + std::to_string(done);
         },
         "40,2,1"},
        {"GetConnectedAnalyzersSN", false, true, {}, R"({"result": ["123", "456"]})",
         [](Proxies& p) { return p.analyzer.GetConnectedAnalyzersSN().std_string(); }, "123 456"},
        {"RestartAnalyzer", false, false, {{"VT_I4", "2"}}, "{}",
         [](Proxies& p) { p.analyzer.RestartAnalyzer(2); return std::string(); }, ""},
        {"IsRestartRequired", false, false, {{"VT_I4", "2"}, {"VT_VARIANT", ""}},
         R"({"parameters": [{"value": "2"}, {"value": "0"}]})",
         [](Proxies& p) { return std::string(p.analyzer.IsRestartRequired(2) ? "true" : "false"); }, "false"},
        {"IsRestartRequired", false, false, {{"VT_I4", "4"}, {"VT_VARIANT", ""}},
         R"({"parameters": [{"value": "4"}, {"value": "2"}]})",
         [](Proxies& p) { return std::string(p.analyzer.IsRestartRequired(4) ? "true" : "false"); }, "true"},
        {"OpenUserFile", false, true, {{"VT_BSTR", "C:\\f.txt"}, {"VT_I4", "145"}}, R"({"result": "3"})",
         [](Proxies& p) { return std::to_string(p.analyzer.OpenUserFile("C:\\f.txt", 145)); }, "3"},
        {"CloseUserFile", false, false, {{"VT_I8", "18446744073709551615"}}, "{}",
         [](Proxies& p) { p.analyzer.CloseUserFile(UINT64_MAX); return std::string(); }, ""},
        {"ReadUserFile", false, false, {{"VT_I8", "3"}, {"VT_I8", "5"}, {"VT_VARIANT", ""}},
         R"({"parameters": [{"value": "3"}, {"value": "5"}, {"value": "hello"}]})",
         [](Proxies& p) {
             CSafeString data;
             p.analyzer.ReadUserFile(3, 5, data);
             return data.std_string();
         },
         "hello"},
        {"WriteUserFile", false, false, {{"VT_I8", "3"}, {"VT_BSTR", "text \"quoted\""}}, "{}",
         [](Proxies& p) { p.analyzer.WriteUserFile(3, "text \"quoted\""); return std::string(); }, ""},
        {"SeekUserFile", false, false, {{"VT_I8", "3"}, {"VT_I8", "-1"}}, "{}",
         [](Proxies& p) { p.analyzer.SeekUserFile(3, -1); return std::string(); }, ""},
        {"GetUserFileSize", false, true, {{"VT_I8", "3"}}, R"({"result": "42"})",
         [](Proxies& p) { return std::to_string(p.analyzer.GetUserFileSize(3)); }, "42"},
        {"CreateUserFolder", false, true, {{"VT_BSTR", "C:\\d"}}, R"({"result": "1"})",
         [](Proxies& p) { return std::string(p.analyzer.CreateUserFolder("C:\\d") ? "true" : "false"); }, "true"},
        {"CreateUserFolder", false, true, {{"VT_BSTR", "C:\\d"}}, R"({"result": "01"})",
         [](Proxies& p) { return std::string(p.analyzer.CreateUserFolder("C:\\d") ? "true" : "false"); }, "false"},
        {"CreateUserFolder", false, true, {{"VT_BSTR", "C:\\d"}}, R"({"result": ["1", "1"]})",
         [](Proxies& p) { return std::string(p.analyzer.CreateUserFolder("C:\\d") ? "true" : "false"); }, "false"},
        {"AddComplianceVersion", false, false, {{"VT_BSTR", "App v1.8.1.0"}}, "{}",
         [](Proxies& p) { p.trace.AddComplianceVersion("App v1.8.1.0"); return std::string(); }, ""},
        {"GetName", false, true, {}, R"({"result": {"value": "T"}})",
         [](Proxies& p) { return p.trace.GetName().std_string(); }, "T"},
        {"GetVScriptEngine", false, true, {{"VT_BSTR", "C:\\s.vse"}}, R"({"result": "8"})",
         [](Proxies& p) { return std::to_string(p.trace.GetVScriptEngine("C:\\s.vse")); }, "8"},
        {"GetPacketsCount", false, true, {}, R"({"result": "1234"})",
         [](Proxies& p) { return std::to_string(p.trace.GetPacketsCount()); }, "1234"},
        {"SaveAs", false, false, {{"VT_BSTR", "C:\\x.usb"}}, "{}",
         [](Proxies& p) { p.trace.SaveAs("C:\\x.usb"); return std::string(); }, ""},
        {"IsLevelDecodeFinished", false, true, {{"VT_I4", "-1"}}, R"({"result": "1"})",
         [](Proxies& p) { return std::to_string(p.trace.IsLevelDecodeFinished(-1)); }, "1"},
        {"ExportUSB4TunneledProtocolTraffic", false, false, {{"VT_BSTR", "C:\\x_USB3.usb"}, {"VT_INT", "3"}}, "{}",
         [](Proxies& p) { p.trace.ExportUSB4TunneledProtocolTraffic("C:\\x_USB3.usb", 3); return std::string(); },
         ""},
        {"Load", false, false, {{"VT_BSTR", "C:\\r.rec"}}, "{}",
         [](Proxies& p) { p.options.Load("C:\\r.rec"); return std::string(); }, ""},
        {"Save", false, false, {{"VT_BSTR", "C:\\r.rec"}}, "{}",
         [](Proxies& p) { p.options.Save("C:\\r.rec"); return std::string(); }, ""},
        {"ChangeUsbRecordingOptionSetting", false, true, {{"VT_I4", "19"}, {"VT_I4", "1"}}, R"({"result": "0"})",
         [](Proxies& p) { return std::to_string(p.options.ChangeUsbRecordingOptionSetting(19, 1)); }, "0"},
        {"RunVScript", false, true, {}, R"({"result": "1"})",
         [](Proxies& p) { return std::to_string(p.engine.RunVScript()); }, "1"},
        {"Stop", false, false, {}, "{}", [](Proxies& p) { p.engine.Stop(); return std::string(); }, ""},
        {"GetScriptVar", false, true, {{"VT_BSTR", "SummaryForApp"}}, R"({"result": "two failures"})",
         [](Proxies& p) { return p.engine.GetScriptVar("SummaryForApp").std_string(); }, "two failures"},
        {"SetScriptVar", false, false, {{"VT_BSTR", "laneParam"}, {"VT_I4", "not a number"}}, "{}",
         [](Proxies& p) { p.engine.SetScriptVar("laneParam", "not a number"); return std::string(); }, ""},
    };
    return rows;
}

// The request as the protocol defines it: members in order, id as a decimal string,
// "result" only when asked, parameters as {"type", "value"} objects.
void ExpectRequest(const std::string& text, const MethodRow& row, std::uint64_t id)
{
    rapidjson::Document request;
    request.Parse(text.c_str(), text.size());
    ASSERT_FALSE(request.HasParseError()) << text;
    std::vector<std::string> members;
    for (const auto& member : request.GetObject())
        members.push_back(Text(member.name));
    std::vector<std::string> expected = {"root", row.apiFunction ? "function" : "method", "id"};
    if (row.asks)
        expected.push_back("result");
    expected.push_back("parameters");
    EXPECT_EQ(members, expected);
    EXPECT_EQ(Text(request["root"]), "Usb");
    EXPECT_EQ(Text(request[row.apiFunction ? "function" : "method"]), row.name);
    EXPECT_EQ(Text(request["id"]), std::to_string(id));
    if (row.asks) {
        EXPECT_TRUE(request["result"].IsNull());
    }
    Parameters sent;
    for (const auto& parameter : request["parameters"].GetArray()) {
        ASSERT_EQ(parameter.MemberCount(), 2u);
        EXPECT_STREQ(parameter.MemberBegin()->name.GetString(), "type");
        sent.emplace_back(Text(parameter["type"]), Text(parameter["value"]));
    }
    EXPECT_EQ(sent, row.parameters);
}

class ProxyMethodsTest : public ::testing::Test
{
protected:
    std::shared_ptr<CAnalyzerSocket> Connect(const ScriptedPeer& peer)
    {
        return std::make_shared<CAnalyzerSocket>(CSafeString("127.0.0.1"), peer.Port(), kShortBudget);
    }

    TracelinkHarness m_harness;
};

TEST_F(ProxyMethodsTest, EveryMethodSendsItsRequestAndReturnsWhatTheReplySays)
{
    std::vector<ScriptedPeer::Reply> replies;
    for (const MethodRow& row : MethodRows())
        replies.push_back(ScriptedPeer::Answer(row.reply));
    ScriptedPeer peer(replies);
    auto socket = Connect(peer);
    Proxies proxies(socket);

    for (const MethodRow& row : MethodRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(proxies), row.returns);
    }
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), MethodRows().size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(MethodRows()[i].name);
        ExpectRequest(requests[i], MethodRows()[i], MethodRows()[i].apiFunction ? 0 : kObjectId);
    }
    // Replies without a result that no method asked about log nothing.
    EXPECT_FALSE(m_harness.Logged(TEST_STATUS_FAIL, "Result"));
}

TEST_F(ProxyMethodsTest, ARequestIsPrettyWrittenAndFramedWithItsLength)
{
    ScriptedPeer peer({ScriptedPeer::Answer(R"({"result": "1"})")});
    auto socket = Connect(peer);
    CApiInterface(socket).CreateInstance();

    const std::string text = "{\n"
                             "    \"root\": \"Usb\",\n"
                             "    \"function\": \"CreateInstance\",\n"
                             "    \"id\": \"0\",\n"
                             "    \"parameters\": []\n"
                             "}";
    const std::string length{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)};
    ASSERT_EQ(peer.Frames().size(), 1u);
    EXPECT_EQ(peer.Frames()[0], "TLApi" + length + text);
    EXPECT_TRUE(m_harness.Logged("Request: " + text));
    EXPECT_TRUE(m_harness.Logged("Response: {\"result\": \"1\"}"));
}

TEST_F(ProxyMethodsTest, TheLargestIdGoesOutAsTwentyDigits)
{
    ScriptedPeer peer({ScriptedPeer::Answer("{}")});
    auto socket = Connect(peer);
    IUsbTrace12(socket, UINT64_MAX).SaveAs("C:\\t.usb");
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_NE(peer.Requests()[0].find("\"id\": \"18446744073709551615\""), std::string::npos);
}

TEST_F(ProxyMethodsTest, TheInformationStringIsMaskedInTheLogOnly)
{
    const std::string key = "5C3F7A9E-2B41-4D8A-9E6C-1F0B7D2A4C63";
    ScriptedPeer peer({ScriptedPeer::Answer("{}")});
    auto socket = Connect(peer);
    IUsbAnalyzer22(socket, 3).SetInformationString(key, 1);

    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_NE(peer.Requests()[0].find(key), std::string::npos);
    EXPECT_FALSE(m_harness.Logged(key));
    EXPECT_TRUE(m_harness.Logged("\"value\": \"" + std::string(key.size(), '*') + "\""));
    // It asks for a result and reads none: nothing is reported missing.
    EXPECT_FALSE(m_harness.Logged("Result field in response not found."));
}

struct FailureRow {
    const char* label;
    const char* reply;
    std::function<std::string(Proxies&)> call;
    // What the call returns, or the text of what it throws.
    std::string outcome;
    // A fail message the reading logs, or nothing.
    const char* logged;
};

TEST_F(ProxyMethodsTest, UnreadableResultsAreLoggedAndNumbersThatCannotBeReadThrow)
{
    const std::vector<FailureRow> rows = {
        {"name without result", "{}", [](Proxies& p) { return p.trace.GetName().std_string(); }, "",
         "Result field in response not found."},
        {"serials without result", "{}", [](Proxies& p) { return p.analyzer.GetConnectedAnalyzersSN().std_string(); },
         "", "Result field in response not found."},
        {"folder without result", "{}",
         [](Proxies& p) { return std::string(p.analyzer.CreateUserFolder("C:\\d") ? "true" : "false"); }, "false",
         "Result field in response not found."},
        {"handle that is no number", R"({"result": "abc"})",
         [](Proxies& p) { return std::to_string(p.analyzer.OpenUserFile("C:\\f", 145)); }, "invalid argument: abc",
         nullptr},
        {"script outcome beyond int", R"({"result": "3000000000"})",
         [](Proxies& p) { return std::to_string(p.engine.RunVScript()); }, "out of range: 3000000000", nullptr},
        {"size without result", "{}", [](Proxies& p) { return std::to_string(p.analyzer.GetUserFileSize(1)); },
         "invalid argument: ", "Result field in response not found."},
        {"numeric result", R"({"result": 5})", [](Proxies& p) { return p.trace.GetName().std_string(); }, "",
         "Result is an unknown format."},
        {"data left alone without the parameter", R"({"parameters": [{"value": "1"}]})",
         [](Proxies& p) {
             CSafeString data("kept");
             p.analyzer.ReadUserFile(1, 4, data);
             return data.std_string();
         },
         "kept", "Index out of range: 2 > 1"},
        {"wait with two returned parameters", R"({"parameters": [{"value": "0"}, {"value": "250"}]})",
         [](Proxies& p) {
             int used = 5, done = 9;
             try {
                 p.analyzer.WaitForUSB4GenerationIdle(1000, &used, &done);
             } catch (const std::exception& error) {
                 return Pair(used, done) + " " + error.what();
             }
             return Pair(used, done);
         },
         "250,9 invalid argument: ", "Index out of range: 2 > 2"},
    };
    std::vector<ScriptedPeer::Reply> replies;
    for (const FailureRow& row : rows)
        replies.push_back(ScriptedPeer::Answer(row.reply));
    ScriptedPeer peer(replies);
    auto socket = Connect(peer);
    Proxies proxies(socket);

    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.label);
        m_harness.Clear();
        std::string outcome;
        try {
            outcome = row.call(proxies);
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, row.outcome);
        if (row.logged != nullptr) {
            EXPECT_TRUE(m_harness.Logged(TEST_STATUS_FAIL, row.logged));
        }
    }
}
} // namespace
