#include "benchsim/TemporaryFolder.h"

#include "groundwork/ProgramEnd.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <stdlib.h>

std::filesystem::path MakeBenchTemporaryFolder(const std::string& prefix, const std::string& failure)
{
    std::filesystem::path folder = "/tmp";
    std::string named = folder.string();
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            folder = value;
            named = folder.string() + " (" + variable + ")";
            break;
        }
    std::string pattern = (folder / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), failure + " in the temporary folder " + named);
    program_end::Hold(program_end::EHeld::TemporaryFolder, pattern);
    return pattern;
}

void MakeFoldersBelow(const std::filesystem::path& root, const std::filesystem::path& folder, std::error_code& error)
{
    error.clear();
    // Most calls name a folder made already: one look, where making each level again cost every
    // bench a few hundred system calls.
    if (std::filesystem::is_directory(folder, error))
        return;
    error.clear();
    std::filesystem::path made = root;
    for (const std::filesystem::path& part : folder.lexically_relative(root)) {
        if (part == ".")
            continue;
        made /= part;
        // Not create_directories: that would make the root again.
        std::filesystem::create_directory(made, error);
        if (error)
            return;
    }
    if (!std::filesystem::is_directory(made, error) && !error)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
}

void RemoveBenchTemporaryFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    program_end::Release(program_end::EHeld::TemporaryFolder, folder.string());
}
