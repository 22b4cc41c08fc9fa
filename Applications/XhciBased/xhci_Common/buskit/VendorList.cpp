#include "buskit/VendorList.h"

#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/Logger.h"
#include "groundwork/JsonNesting.h"
#include "groundwork/StandardFolders.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "norvane.json";
constexpr const char* kName = "name";
constexpr const char* kFieldVid = "field_vid";
constexpr unsigned long kMaxVendorId = 0xFFFF;

template <typename... Args>
void Warn(const char* format, const Args&... args)
{
    CAppState::Log()->Write(TEST_STATUS_WARNING, format, args...);
}

template <typename... Args>
void Diagnose(const char* format, const Args&... args)
{
    CAppState::Log()->Write(TEST_STATUS_WARNING, Diagnostic, format, args...);
}

RETURN_CODE Hint(const char* verb, const CSafeString& folder)
{
    // The hint alone carries the indent of formatted messages.
    Warn("%s", CFormattedString("Couldn't %s vendor name file: %s\nOpen the link %s in a browser. Once the page has fully "
                          "loaded, copy full content of the page into the text file %s, and place it in the "
                          "directory \"%s\"",
                          verb, kFileName, kNorvaneVendorListUrl, kFileName, folder)
                   .Text());
    return RETURN_CODE_FAILED;
}

// Decimal digits only, no sign, blanks or prefix; at most 65535.
std::optional<unsigned long> ParseVendorId(const char* text)
{
    unsigned long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(*c - '0');
        if (value > kMaxVendorId)
            return std::nullopt;
    }
    return value;
}

// The element's vendor ID, or nothing after the message that says what is wrong.
std::optional<unsigned long> VendorIdOf(const rapidjson::Value& element, const char*& name)
{
    if (!element.IsObject()) {
        Diagnose("JSON Array value is not an object.");
        return std::nullopt;
    }
    const auto nameMember = element.FindMember(kName);
    if (nameMember == element.MemberEnd()) {
        Diagnose("Couldn't find object member: %s.", kName);
        return std::nullopt;
    }
    if (!nameMember->value.IsString()) {
        Diagnose("Member %s is not a string.", kName);
        return std::nullopt;
    }
    if (nameMember->value.GetStringLength() == 0) {
        Diagnose("Member %s is empty.", kName);
        return std::nullopt;
    }
    name = nameMember->value.GetString();
    const auto vidMember = element.FindMember(kFieldVid);
    if (vidMember == element.MemberEnd()) {
        Diagnose("Couldn't find object member: %s for vendor %s.", kFieldVid, name);
        return std::nullopt;
    }
    if (!vidMember->value.IsString()) {
        Diagnose("Member %s for vendor %s is not a string.", kFieldVid, name);
        return std::nullopt;
    }
    const char* vid = vidMember->value.GetString();
    if (vidMember->value.GetStringLength() == 0) {
        Diagnose("%s is empty for vendor %s.", kFieldVid, name);
        return std::nullopt;
    }
    // An embedded NUL makes the text longer than its digits: invalid too.
    auto value = std::strlen(vid) == vidMember->value.GetStringLength() ? ParseVendorId(vid) : std::nullopt;
    if (!value)
        Diagnose("Invalid %s: %s for vendor %s.", kFieldVid, vid, name);
    return value;
}

void CopyName(const char* name, char* buffer, int size)
{
    const std::size_t capacity = static_cast<std::size_t>(size);
    std::memset(buffer, 0, capacity);
    std::strncpy(buffer, name, capacity - 1);
}

// Finds the list, moving a copy from the old placement in the current folder.
bool LocateList(const fs::path& listPath, const CSafeString& folder)
{
    if (fs::exists(listPath))
        return true;
    const fs::path oldPath(kFileName);
    if (!fs::exists(oldPath))
        return false;
    if (oldPath.string() == listPath.string())
        return true;
    Warn("Moving %s to new location: %s", kFileName, folder);
    fs::rename(oldPath, listPath);
    return fs::exists(listPath);
}

} // namespace

RETURN_CODE GetVendorName(int vendorId, char* buffer, int size)
{
    const CSafeString folder = GetNorvaneJsonFolderPathName();
    const fs::path listPath(AppendToPath(sv_wrapper(folder), sv_wrapper(kFileName)).get());
    if (!LocateList(listPath, folder))
        return Hint("find", folder);

    // A folder or other special file at the list path cannot be read as the list.
    std::ifstream file(listPath, std::ios::binary);
    if (!fs::is_regular_file(listPath) || !file)
        return Hint("open", folder);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    rapidjson::Document document;
    if (const SJsonReading reading = ReadJsonText(document, text); !reading) {
        Warn("Couldn't parse vendor name file %s.", kFileName);
        if (reading.tooDeep)
            Warn("%s: %s at %s.", listPath.string(), JsonNestingWords(),
                 PlaceInTextWords(text, reading.result.Offset()));
        else
            Warn("JSON parse error: %u (offset: %u)\n", static_cast<unsigned>(reading.result.Code()),
                 static_cast<unsigned>(reading.result.Offset()));
        return RETURN_CODE_FAILED;
    }
    if (!document.IsArray()) {
        Warn("Unexpected format: %s should be a JSON array.", kFileName);
        return RETURN_CODE_FAILED;
    }
    for (const auto& element : document.GetArray()) {
        const char* name = nullptr;
        const auto id = VendorIdOf(element, name);
        if (id && vendorId >= 0 && *id == static_cast<unsigned long>(vendorId)) {
            if (buffer == nullptr || size < 1)
                return RETURN_CODE_FAILED;
            CopyName(name, buffer, size);
            return RETURN_CODE_SUCCESS;
        }
    }
    return RETURN_CODE_FAILED;
}
