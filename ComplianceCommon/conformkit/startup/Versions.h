#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "groundwork/SafeString.h"

// Major, minor, patch and tweak of one file of the system.
using CFileVersion = std::array<std::uint32_t, 4>;

// Version of a library already mapped into this process, found by its file name
// ("lib" + name + ".so"); none when no such library is loaded. Nothing is loaded, so
// a file planted in the working directory is never run just to read four numbers.
// A missing export counts as 0.
std::optional<CFileVersion> LoadedLibraryVersion(const basic_sv_wrapper<char>& bareName);

void Common_DisplayFileCmakeVersion(const basic_sv_wrapper<char>& name, bool isLibrary);
void Common_DisplayMainExecutableVersion(const char* name);
void Common_DisplayEngineFileVersions();
void Common_InitializeApplicationVersions(const basic_sv_wrapper<char>& name, bool isLibrary);
void Common_DisplayFileVersion(const basic_sv_wrapper<char>& fileName);
CSafeString GetFileVersionString(const basic_sv_wrapper<char>& fileName);
