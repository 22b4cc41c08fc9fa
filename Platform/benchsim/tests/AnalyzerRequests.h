#pragma once
// Requests to the analyzer software model as its remote automation clients write them, and the
// reply's answer, for the tests that drive the software without a connection.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

#include "benchsim/analyzer/AnalyzerSoftware.h"

namespace analyzertest {

inline std::string Request(const std::string& members) { return "{\"root\": \"Usb\", " + members + "}"; }

inline std::string Method(const std::string& name, std::uint64_t id, const std::string& parameters = "")
{
    return Request("\"method\": \"" + name + "\", \"id\": \"" + std::to_string(id) + "\", \"result\": null, " +
                   "\"parameters\": [" + parameters + "]");
}

inline std::string Text(const std::string& value) { return R"({"type": "VT_BSTR", "value": ")" + value + "\"}"; }

inline std::string Number(const char* type, long long value)
{
    return std::string(R"({"type": ")") + type + R"(", "value": ")" + std::to_string(value) + "\"}";
}

// The reply's "error", or its "result", or "" for neither.
inline std::string ReplyText(const rapidjson::Document& reply)
{
    if (reply.HasMember("error"))
        return std::string("error: ") + reply["error"].GetString();
    if (reply.HasMember("result"))
        return reply["result"].GetString();
    return "";
}

inline std::string Ask(AnalyzerSoftware& software, const std::string& request, std::uint64_t connection)
{
    rapidjson::Document reply;
    const std::string text = software.answer(connection, request);
    reply.Parse(text.c_str(), text.size());
    EXPECT_FALSE(reply.HasParseError()) << text;
    return ReplyText(reply);
}

inline std::uint64_t Instance(AnalyzerSoftware& software, std::uint64_t connection)
{
    return std::stoull(Ask(software, Request(R"("function": "CreateInstance", "id": "0", "parameters": [])"), connection));
}

} // namespace analyzertest
