#include "analyzer/internal/AnalyzerRequest.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "groundwork/JsonNesting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace
{
// The VARIANT type names a request may carry.
constexpr std::array<std::string_view, 6> kTypeNames = {"VT_BSTR", "VT_I2", "VT_I4", "VT_I8", "VT_INT", "VT_VARIANT"};
constexpr std::array<std::string_view, 6> kMembers = {"root", "method", "function", "id", "result", "parameters"};

std::string_view View(const rapidjson::Value& value) { return {value.GetString(), value.GetStringLength()}; }

[[noreturn]] void Refuse(const std::string& why) { throw AnalyzerError("bad request: " + why); }

std::uint64_t ObjectId(const rapidjson::Value& id)
{
    if (!id.IsString())
        Refuse("\"id\" is not a string");
    const std::string_view digits = View(id);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool leadingZero = digits.size() > 1 && digits[0] == '0';
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || leadingZero)
        Refuse("\"id\" is not an unsigned decimal number: " + std::string(digits));
    return value;
}

RequestParameter Parameter(const rapidjson::Value& item, std::size_t position)
{
    const std::string where = "parameter " + std::to_string(position);
    if (!item.IsObject() || item.MemberCount() != 2 || !item.HasMember("type") || !item.HasMember("value"))
        Refuse(where + " is not an object of \"type\" and \"value\"");
    const auto& type = item["type"];
    const auto& value = item["value"];
    if (!type.IsString() || !value.IsString())
        Refuse(where + " has a \"type\" or \"value\" that is not a string");
    if (std::find(kTypeNames.begin(), kTypeNames.end(), View(type)) == kTypeNames.end())
        Refuse(where + " has an unknown type " + std::string(View(type)));
    return {std::string(View(type)), std::string(View(value))};
}

template <typename Number>
Number Decimal(const AnalyzerRequest& request, std::size_t position)
{
    const std::string& text = request.parameters.at(position).value;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw AnalyzerError(request.name + ": parameter " + std::to_string(position) + " is not a number: " + text);
    return value;
}
} // namespace

AnalyzerRequest ParseRequest(std::string_view text)
{
    rapidjson::Document document;
    if (const SJsonReading reading = ReadJsonText(document, text); !reading)
        Refuse((reading.tooDeep ? JsonNestingWords() : std::string(rapidjson::GetParseError_En(reading.result.Code()))) +
               " (offset " + std::to_string(reading.result.Offset()) + ")");
    if (!document.IsObject())
        Refuse("the text is not a JSON object");
    for (const auto& member : std::as_const(document).GetObject())
        if (std::find(kMembers.begin(), kMembers.end(), View(member.name)) == kMembers.end())
            Refuse("unknown member \"" + std::string(View(member.name)) + "\"");
    if (!document.HasMember("root") || !document["root"].IsString() || View(document["root"]) != "Usb")
        Refuse("\"root\" is not \"Usb\"");

    AnalyzerRequest request;
    const bool method = document.HasMember("method");
    request.apiFunction = document.HasMember("function");
    if (method == request.apiFunction)
        Refuse("a request names either a \"method\" or a \"function\"");
    const auto& name = document[method ? "method" : "function"];
    if (!name.IsString())
        Refuse("the name is not a string");
    request.name = View(name);
    if (!document.HasMember("id"))
        Refuse("\"id\" is missing");
    request.id = ObjectId(document["id"]);
    if (document.HasMember("result")) {
        if (!document["result"].IsNull())
            Refuse("\"result\" is not null");
        request.asksResult = true;
    }
    if (!document.HasMember("parameters") || !document["parameters"].IsArray())
        Refuse("\"parameters\" is missing or not an array");
    std::size_t position = 0;
    for (const auto& item : document["parameters"].GetArray())
        request.parameters.push_back(Parameter(item, position++));
    return request;
}

std::int64_t SignedValue(const AnalyzerRequest& request, std::size_t position)
{
    return Decimal<std::int64_t>(request, position);
}

std::uint64_t UnsignedValue(const AnalyzerRequest& request, std::size_t position)
{
    return Decimal<std::uint64_t>(request, position);
}
