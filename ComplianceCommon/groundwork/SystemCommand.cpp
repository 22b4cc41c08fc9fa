#include "groundwork/SystemCommand.h"

#include "groundwork/DoThrow.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

std::string ToStdString(basic_sv_wrapper<char> const& view)
{
    return view.size() ? std::string(view.data(), view.size()) : std::string();
}

// Makes the remembered working directory current again, also when an
// exception leaves.
class WorkingDirectoryGuard
{
public:
    WorkingDirectoryGuard() : m_Saved(std::filesystem::current_path()) {}
    ~WorkingDirectoryGuard()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_Saved, ignored);
    }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

private:
    std::filesystem::path m_Saved;
};

} // namespace

bool oss_system(basic_sv_wrapper<char> const& program, basic_sv_wrapper<char> const& arguments,
                basic_sv_wrapper<char> const& directory)
{
    std::string commandLine = ToStdString(program);
    const std::string argumentText = ToStdString(arguments);
    const std::string folder = ToStdString(directory);

    WorkingDirectoryGuard restoreDirectory;
    if (!folder.empty() && std::filesystem::is_directory(folder))
        std::filesystem::current_path(folder);

    if (!argumentText.empty())
        commandLine += ' ' + argumentText;
    return std::system(commandLine.c_str()) == 0;
}

CSafeString ShellQuote(basic_sv_wrapper<char> const& text)
{
    const std::string_view raw(text.data() ? text.data() : "", text.size());
    if (raw.find('\0') != std::string_view::npos)
        DoThrow<ZelRunTimeException>("ShellQuote: the text holds a NUL byte at offset %zu.", raw.find('\0'));
    std::string quoted = "'";
    for (const char c : raw) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return CSafeString(quoted.c_str());
}
