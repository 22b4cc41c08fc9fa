#pragma once

#include "groundwork/SafeString.h"

#include <QStandardPaths>

#include <concepts>
#include <filesystem>

// Path texts only: nothing here creates or changes a folder. Every call asks
// the platform again; nothing is cached.

// The first existing folder of a standard location, native separators;
// empty when none of its folders exists.
CSafeString GetStandardDirName(QStandardPaths::StandardLocation location);

// "Norvane Test Suite" in the documents folder, and two folders below it.
// Without a documents folder these are relative to the working directory.
CSafeString GetNorvaneDocsPathName();
CSafeString GetWorkFilesFolderPathName();
CSafeString GetNorvaneJsonFolderPathName();

CSafeString GetAppInstallPathName(basic_sv_wrapper<char> const& name);
CSafeString GetProgramDataParentFolder();

// Joins by the file-system path rule: an absolute name replaces the folder,
// otherwise one "/" goes between them unless the folder is empty or already
// ends with one. Nothing is normalised.
CSafeString AppendToPath(basic_sv_wrapper<char> const& folder, basic_sv_wrapper<char> const& name);
CSafeString JoinPath(std::filesystem::path const& folder, basic_sv_wrapper<char> const& name);

// Taken only by a path value, so that a text folder ("a", a std::string)
// picks the overload above instead of being ambiguous.
template <std::same_as<std::filesystem::path> Path>
CSafeString AppendToPath(Path const& folder, basic_sv_wrapper<char> const& name)
{
    return JoinPath(folder, name);
}

// Long and short path forms are the same text on this platform.
CSafeString MakeLongPath(basic_sv_wrapper<char> const& text);
CSafeString MakeShortPath(basic_sv_wrapper<char> const& text);
CSafeString MakeLongPath(basic_sv_wrapper<wchar_t> text);
CSafeString MakeShortPath(basic_sv_wrapper<wchar_t> text);
