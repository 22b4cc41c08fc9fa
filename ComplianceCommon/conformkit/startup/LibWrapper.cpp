#include "conformkit/startup/LibWrapper.h"

#include <QDir>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

namespace
{
std::string_view View(const basic_sv_wrapper<char>& text)
{
    return text.view();
}

CSafeString FromStd(const std::string& text)
{
    return CSafeString(text);
}

QString FromUtf8(const CSafeString& text)
{
    return QString::fromUtf8(text.get(), static_cast<qsizetype>(text.size()));
}

CSafeString ToSafe(const QString& text)
{
    return FromStd(text.toStdString());
}

// A part with a root replaces what was built; otherwise one separator joins.
void AppendPathPart(std::string& built, std::string_view part)
{
    if (!part.empty() && part.front() == '/') {
        built.assign(part);
        return;
    }
    if (!built.empty() && built.back() != '/')
        built.push_back('/');
    built.append(part);
}

std::string GenericPath(const std::string& built)
{
    if (!built.empty() && built.find_first_not_of('/') == std::string::npos)
        return "/";
    std::string out;
    out.reserve(built.size());
    for (char c : built) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}
} // namespace

CLibWrapper::CLibWrapper(const CSafeString& name, bool isLibrary) : m_IsLibrary(isLibrary)
{
    SetName(basic_sv_wrapper<char>(name), isLibrary);
}

// The handle is left loaded on purpose: callers keep function addresses.
CLibWrapper::~CLibWrapper() = default;

void CLibWrapper::SetName(const basic_sv_wrapper<char>& name, bool isLibrary)
{
    m_IsLibrary = isLibrary;
    if (name.size() == 0) {
        if (m_Library.isLoaded())
            m_Library.unload();
        m_Name.clear();
        m_Path.clear();
        m_Library.setFileName(QString());
        return;
    }
    CSafeString fileName = isLibrary ? MakeLibraryName(name) : MakeExeName(name);
    CSafeString path = MakeFullPath(basic_sv_wrapper<char>(fileName));
    if (path == m_Path)
        return;
    m_Name = std::move(fileName);
    m_Path = std::move(path);
    if (m_Library.isLoaded())
        m_Library.unload();
    m_Library.setFileName(FromUtf8(m_Path));
}

bool CLibWrapper::OpenLibrary()
{
    if (m_Library.isLoaded())
        return true;
    return m_Library.load();
}

bool CLibWrapper::CloseLibrary()
{
    m_Library.unload();
    return !m_Library.isLoaded();
}

bool CLibWrapper::IsLoaded() const
{
    return m_Library.isLoaded();
}

QFunctionPointer CLibWrapper::GetFunction(const basic_sv_wrapper<char>& symbol)
{
    if (symbol.size() == 0)
        return nullptr;
    const std::string name(View(symbol));
    return m_Library.resolve(name.c_str());
}

CSafeString CLibWrapper::GetName() const
{
    return ToSafe(m_Library.fileName());
}

CSafeString CLibWrapper::GetDiagnostic() const
{
    return ToSafe(m_Library.errorString());
}

CSafeString MakeLibraryName(const basic_sv_wrapper<char>& name)
{
    return OsMakeLibraryName(name);
}

CSafeString MakeExeName(const basic_sv_wrapper<char>& name)
{
    return OsMakeExeName(name);
}

CSafeString OsMakeLibraryName(const basic_sv_wrapper<char>& name)
{
    std::string file("lib");
    file.append(View(name));
    file.append(".so");
    return FromStd(file);
}

CSafeString OsMakeExeName(const basic_sv_wrapper<char>& name)
{
    return CSafeString(name);
}

CSafeString MakeFullPath(const basic_sv_wrapper<char>& path)
{
    const std::string_view text = View(path);
    if (text.empty())
        return CSafeString();
    if (text.front() == '/')
        return CSafeString(path);

    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) {
        // getcwd reports a removed working directory as missing.
        if (error == std::errc::no_such_file_or_directory)
            return CSafeString();
        throw std::filesystem::filesystem_error("Could not get the current working directory", error);
    }
    if (!std::filesystem::exists(cwd))
        return CSafeString();

    std::string built = std::filesystem::canonical(cwd).string();
    AppendPathPart(built, text);
    return ToSafe(QDir::cleanPath(QString::fromStdString(built)));
}

QString MakeFullPathQString(const CSafeString& path)
{
    return FromUtf8(MakeFullPath(basic_sv_wrapper<char>(path)));
}

CSafeString MakePath(const std::vector<basic_sv_wrapper<char>>& parts,
                     std::filesystem::path::format format)
{
    std::string built;
    for (const auto& part : parts)
        AppendPathPart(built, View(part));
    if (format == std::filesystem::path::generic_format)
        return FromStd(GenericPath(built));
    return FromStd(built);
}
