#include "tracelink/manager/VersionFile.h"

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

VersionFileReading ReadVersionFile(const CSafeString& text)
{
    VersionFileReading reading;
    rapidjson::Document document;
    // Iterative: a deeply nested file must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.get(), text.size());
    if (document.HasParseError()) {
        reading.parseError = CSafeString(rapidjson::GetParseError_En(document.GetParseError()));
        reading.errorOffset = static_cast<unsigned>(document.GetErrorOffset());
        return reading;
    }
    if (!document.IsObject())
        return reading;
    const rapidjson::Value& root = document;
    const auto member = root.FindMember("version");
    if (member != root.MemberEnd() && member->value.IsString())
        reading.version = CSafeString(std::string(member->value.GetString(), member->value.GetStringLength()));
    return reading;
}
