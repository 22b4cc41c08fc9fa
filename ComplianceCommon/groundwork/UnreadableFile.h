#pragma once
// Why a file a user named cannot be read, in words that point the right way: a missing file
// says so, with the folder a relative path was taken from (programs run in their own folder,
// not always the one the user typed in), and a folder is called a folder. Inline, so that the
// small programs that read bench files need not load this library.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

// "does not exist (a relative path, taken from the folder F)", "is a folder, not a file", or
// "cannot be read (<system reason>)".
inline std::string UnreadableFileReason(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() != std::filesystem::file_type::not_found) {
        if (error)
            return "cannot be read (" + error.message() + ")";
        if (std::filesystem::is_directory(status))
            return "is a folder, not a file";
        errno = 0;
        const std::ifstream probe(path, std::ios::binary);
        const int reason = errno;
        return reason != 0 ? std::string("cannot be read (") + std::strerror(reason) + ")" : std::string("cannot be read");
    }
    std::string text = "does not exist";
    if (!std::filesystem::path(path).is_absolute()) {
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (!error)
            text += " (a relative path, taken from the folder " + folder.string() + ")";
    }
    return text;
}
