#include "groundwork/FileCopy.h"

#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/StandardFolders.h"
#include "groundwork/WholeFile.h"

#include <cerrno>
#include <filesystem>
#include <ios>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads a file by its descriptor, closed at the end.
class SourceFile
{
public:
    explicit SourceFile(const fs::path& path) : m_File(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~SourceFile()
    {
        if (m_File >= 0)
            ::close(m_File);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int Descriptor() const { return m_File; }

private:
    int m_File;
};

[[noreturn]] void CopyFailed(const fs::path& source, const fs::path& destination, std::error_code error)
{
    throw fs::filesystem_error("cannot copy file", source, destination, error);
}

// The copy, into the destination or the folder it names, is a file of the run's own written
// whole: one the disk refuses half-way leaves nothing, and the file it replaces stays as it was.
// It is made with the source's permissions as far as the umask allows, as every file the run
// makes. A failure names the source and the destination as given.
void CopyWhole(const fs::path& source, const fs::path& destination)
{
    const fs::path target = fs::is_directory(destination) ? destination / source.filename() : destination;
    const SourceFile in(source);
    struct stat status {};
    if (in.Descriptor() < 0 || ::fstat(in.Descriptor(), &status) != 0)
        CopyFailed(source, destination, std::error_code(errno, std::system_category()));
    try {
        WholeFile copy(target.string(), target.string() + ".part", status.st_mode & 0777);
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(in.Descriptor(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                CopyFailed(source, destination, std::error_code(errno, std::system_category()));
            if (count == 0)
                break;
            copy.Write(std::string_view(buffer, static_cast<std::size_t>(count)));
        }
        copy.Close();
    } catch (const std::ios_base::failure& error) {
        CopyFailed(source, destination, error.code());
    }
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
        CopyWhole(sourcePath, destinationPath);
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
