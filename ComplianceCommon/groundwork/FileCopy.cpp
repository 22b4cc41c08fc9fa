#include "groundwork/FileCopy.h"

#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/StandardFolders.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

struct TypeText {
    fs::file_type type;
    const char* text; // null: acceptable
};

constexpr const char* kUnexpectedAccess = "couldn't be accessed (unexpected error)";
constexpr const char* kMissing = "does not exist";

constexpr TypeText kSourceReasons[] = {
    {fs::file_type::regular, nullptr},
    {fs::file_type::not_found, kMissing},
    {fs::file_type::none, kMissing},
    {fs::file_type::directory, "is a directory"},
};
constexpr const char* kSourceOtherReason = "is not a standard file type";

constexpr TypeText kDestinationReasons[] = {
    {fs::file_type::regular, nullptr},
    {fs::file_type::directory, nullptr},
};
constexpr const char* kDestinationOtherReason = "is not a regular file";

// What a destination that is not a file after the copy turned out to be.
constexpr TypeText kAfterCopyTexts[] = {
    {fs::file_type::directory, "Destination file %s is a directory."},
    {fs::file_type::symlink, "Destination file %s is a symbolic link.  Zel does not support symbolic links at this time."},
    {fs::file_type::not_found, "Destination file %s does not exist."},
    {fs::file_type::none, "Couldn't obtain file status for %s."},
};
constexpr const char* kAfterCopyOtherText = "Unexpected file type for %s: %d";

const char* TextFor(std::span<const TypeText> table, fs::file_type type, const char* otherwise)
{
    for (const auto& row : table) {
        if (row.type == type)
            return row.text;
    }
    return otherwise;
}

bool IsMissing(fs::file_type type)
{
    return type == fs::file_type::not_found || type == fs::file_type::none;
}

struct SourceCheck {
    const char* reason = nullptr; // null: acceptable
    bool sameAsDestination = false;
};

SourceCheck CheckSource(const fs::path& source, const fs::path& destination)
{
    try {
        const fs::file_type type = fs::status(source).type();
        const char* reason = TextFor(kSourceReasons, type, kSourceOtherReason);
        if (reason)
            return {reason, false};
        return {nullptr, fs::exists(destination) && fs::equivalent(source, destination)};
    } catch (const fs::filesystem_error&) {
        return {kUnexpectedAccess, false};
    }
}

// A missing destination is acceptable when its parent folder exists; a bare
// name has an empty parent, which never does.
const char* CheckDestination(const fs::path& destination)
{
    try {
        const fs::file_type type = fs::status(destination).type();
        if (IsMissing(type))
            return fs::is_directory(fs::status(destination.parent_path())) ? nullptr : kMissing;
        return TextFor(kDestinationReasons, type, kDestinationOtherReason);
    } catch (const fs::filesystem_error&) {
        return kUnexpectedAccess;
    }
}

CSafeString CheckMessage(const char* format, std::string_view pathText, const char* reason)
{
    if (!reason)
        return CSafeString();
    const std::string path(pathText);
    const CFormattedString message(format, path.c_str(), reason);
    return CSafeString(message.Text());
}

} // namespace

std::optional<CSafeString> ZelCopyFile(basic_sv_wrapper<char> const& source,
                                       basic_sv_wrapper<char> const& destination, ECopyFailType failType)
{
    const bool throwOnFailure = failType == ECopyFailType::Throw;
    const std::string_view sourceText = source.view();
    const std::string_view destinationText = destination.view();
    const fs::path sourcePath(sourceText);
    const fs::path destinationPath(destinationText);

    const SourceCheck sourceCheck = CheckSource(sourcePath, destinationPath);
    if (sourceCheck.sameAsDestination)
        return CSafeString(destination);
    const char* destinationReason = CheckDestination(destinationPath);
    if (sourceCheck.reason || destinationReason) {
        if (!throwOnFailure)
            return std::nullopt;
        const CSafeString sourceMessage =
            CheckMessage("Cannot copy from source: %s %s.", sourceText, sourceCheck.reason);
        const CSafeString destinationMessage =
            CheckMessage("Cannot copy to destination: %s %s.", destinationText, destinationReason);
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to copy file '%s' to '%s'.", sourceMessage,
                                     destinationMessage);
    }

    fs::file_type examined = fs::file_type::none;
    try {
        fs::copy(sourcePath, destinationPath, fs::copy_options::overwrite_existing);
        examined = fs::status(destinationPath).type();
        if (examined == fs::file_type::regular)
            return CSafeString(destination);
        if (examined == fs::file_type::directory) {
            const CSafeString copied = JoinPath(destinationPath, sourcePath.filename().string());
            examined = fs::status(copied.to_path()).type();
            if (examined == fs::file_type::regular)
                return copied;
        }
    } catch (const fs::filesystem_error& error) {
        if (!throwOnFailure)
            return std::nullopt;
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to copy file '%s' to .%s':\n   status = %d (%s)",
                                     error.path1().string(), error.path2().string(), error.code().value(),
                                     error.what());
    }

    if (!throwOnFailure)
        return std::nullopt;
    const std::string destinationString(destinationText);
    if (const char* text = TextFor(kAfterCopyTexts, examined, nullptr))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, text, destinationString);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, kAfterCopyOtherText, destinationString,
                                 static_cast<int>(examined));
}
