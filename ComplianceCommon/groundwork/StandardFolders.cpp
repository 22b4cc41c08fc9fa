#include "groundwork/StandardFolders.h"

#include <QDir>

#include <string_view>

namespace {

constexpr const char* kNorvaneDocsFolder = "Norvane Test Suite";
constexpr const char* kWorkFilesFolder = "Work Files";
constexpr const char* kNorvaneJsonFolder = "Downloaded Norvane Vendor File";

CSafeString Below(CSafeString const& folder, const char* name)
{
    return AppendToPath(basic_sv_wrapper<char>(folder), basic_sv_wrapper<char>(name));
}

} // namespace

CSafeString GetStandardDirName(QStandardPaths::StandardLocation location)
{
    const QString found = QStandardPaths::locate(location, QStringLiteral("."), QStandardPaths::LocateDirectory);
    const QByteArray native = QDir::toNativeSeparators(QDir::cleanPath(found)).toUtf8();
    return MakeLongPath(basic_sv_wrapper<char>(native.constData()));
}

CSafeString GetNorvaneDocsPathName()
{
    return Below(GetStandardDirName(QStandardPaths::DocumentsLocation), kNorvaneDocsFolder);
}

CSafeString GetWorkFilesFolderPathName()
{
    return Below(GetNorvaneDocsPathName(), kWorkFilesFolder);
}

CSafeString GetNorvaneJsonFolderPathName()
{
    return Below(GetNorvaneDocsPathName(), kNorvaneJsonFolder);
}

CSafeString GetAppInstallPathName(basic_sv_wrapper<char> const& name)
{
    return AppendToPath(basic_sv_wrapper<char>(GetStandardDirName(QStandardPaths::ApplicationsLocation)), name);
}

CSafeString GetProgramDataParentFolder()
{
    return GetStandardDirName(QStandardPaths::GenericDataLocation);
}

CSafeString JoinPath(std::filesystem::path const& folder, basic_sv_wrapper<char> const& name)
{
    const std::string joined = (folder / name.view()).string();
    return CSafeString(basic_sv_wrapper<char>(joined));
}

CSafeString AppendToPath(basic_sv_wrapper<char> const& folder, basic_sv_wrapper<char> const& name)
{
    return JoinPath(std::filesystem::path(folder.view()), name);
}

CSafeString MakeLongPath(basic_sv_wrapper<char> const& text)
{
    return CSafeString(text);
}

CSafeString MakeShortPath(basic_sv_wrapper<char> const& text)
{
    return CSafeString(text);
}

CSafeString MakeLongPath(basic_sv_wrapper<wchar_t> text)
{
    return CSafeString(text);
}

CSafeString MakeShortPath(basic_sv_wrapper<wchar_t> text)
{
    return CSafeString(text);
}
