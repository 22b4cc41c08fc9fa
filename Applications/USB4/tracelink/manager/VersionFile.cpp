#include "tracelink/manager/VersionFile.h"

#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "groundwork/JsonNesting.h"

VersionFileReading ReadVersionFile(const CSafeString& text)
{
    VersionFileReading reading;
    rapidjson::Document document;
    if (const SJsonReading parse = ReadJsonText(document, std::string_view(text)); !parse) {
        reading.tooDeep = parse.tooDeep;
        reading.parseError =
            CSafeString(parse.tooDeep ? JsonNestingWords() : std::string(rapidjson::GetParseError_En(parse.result.Code())));
        reading.errorOffset = static_cast<unsigned>(parse.result.Offset());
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
