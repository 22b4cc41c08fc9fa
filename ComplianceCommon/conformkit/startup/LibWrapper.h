#pragma once

#include <QLibrary>
#include <QString>

#include <filesystem>
#include <vector>

#include "groundwork/SafeString.h"

// Loads a library known by a bare name and resolves its plain-named exports.
// The loader handle is not unloaded on destruction, so resolved addresses stay
// valid for the life of the process.
class CLibWrapper
{
public:
    CLibWrapper(const CSafeString& name, bool isLibrary);
    virtual ~CLibWrapper();

    CLibWrapper(const CLibWrapper&) = delete;
    CLibWrapper& operator=(const CLibWrapper&) = delete;

    void SetName(const basic_sv_wrapper<char>& name, bool isLibrary);
    bool OpenLibrary();
    bool CloseLibrary();
    bool IsLoaded() const;
    QFunctionPointer GetFunction(const basic_sv_wrapper<char>& symbol);

    const CSafeString& GetPath() const { return m_Path; }
    CSafeString GetName() const;
    CSafeString GetDiagnostic() const;

private:
    bool m_IsLibrary;
    CSafeString m_Name;
    CSafeString m_Path;
    QLibrary m_Library;
};

CSafeString MakeLibraryName(const basic_sv_wrapper<char>& name);
CSafeString MakeExeName(const basic_sv_wrapper<char>& name);
CSafeString OsMakeLibraryName(const basic_sv_wrapper<char>& name);
CSafeString OsMakeExeName(const basic_sv_wrapper<char>& name);

// Absolute form of a path against the working directory, normalised lexically;
// empty for an empty path or a working directory that no longer exists.
CSafeString MakeFullPath(const basic_sv_wrapper<char>& path);
QString MakeFullPathQString(const CSafeString& path);

CSafeString MakePath(const std::vector<basic_sv_wrapper<char>>& parts,
                     std::filesystem::path::format format);
