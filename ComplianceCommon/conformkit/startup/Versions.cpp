#include "conformkit/startup/Versions.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <string_view>

#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/LogTypes.h"
#include "conformkit/startup/LibWrapper.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/input/UIUpdate.h"

namespace
{
using VersionFunction = std::uint32_t (*)();

constexpr std::array<const char*, 4> kVersionExports{"GetVersionMajor", "GetVersionMinor", "GetVersionPatch",
                                                     "GetVersionTweak"};

// Teal text on white; only the text colour is marked as set.
constexpr CFormatInfo kVersionLineFormat = [] {
    CFormatInfo format{};
    format.m_Color = ZelColor{0, 127, 191, 255};
    format.m_BackColor = ZelColor{255, 255, 255, 255};
    format.m_FontWeight = 400;
    format.m_HasColor = true;
    return format;
}();

// The executable is shown under one name by both front ends.
constexpr const char* kExecutableName = "benchview";
// The engine's libraries in banner order; the empty entry is the front end's helper library.
constexpr std::array<const char*, 4> kEngineLibraries{"groundwork", "", "conformkit", "planreader"};

template <typename Resolve>
CFileVersion ReadVersion(Resolve resolve)
{
    CFileVersion version{};
    for (std::size_t part = 0; part < kVersionExports.size(); ++part) {
        if (auto function = reinterpret_cast<VersionFunction>(resolve(kVersionExports[part])))
            version[part] = function();
    }
    return version;
}

std::string VersionText(const CFileVersion& version)
{
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
           std::to_string(version[3]);
}

void AddVersionMeta(const char* name, const std::string& version)
{
    if (CTestSuiteLog* report = CAppState::TestSuiteLog())
        report->AddMeta("Test-Version", std::string(name) + " - " + version);
}

void DisplayVersionLine(const char* name, const CFileVersion& version)
{
    const std::string text = VersionText(version);
    CAppState::Log()->Write(LOG_TYPE{TEST_STATUS_PASS}, Quiet, kVersionLineFormat, "%s ver %s", name, text);
    AddVersionMeta(name, text);
    FlushOutput(false);
}

std::string ShownName(const basic_sv_wrapper<char>& name)
{
    return name.size() == 0 ? std::string("unknown") : std::string(name.data(), name.size());
}

struct LoadedSearch
{
    std::string fileName;
    std::string path;
};

int FindLoaded(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<LoadedSearch*>(data);
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    const std::string_view path(info->dlpi_name);
    const auto slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (base != search->fileName)
        return 0;
    search->path.assign(path);
    return 1;
}

void DisplayLoadedLibrary(const char* bareName)
{
    const basic_sv_wrapper<char> name(bareName);
    DisplayVersionLine(ShownName(name).c_str(), LoadedLibraryVersion(name).value_or(CFileVersion{}));
}
} // namespace

std::optional<CFileVersion> LoadedLibraryVersion(const basic_sv_wrapper<char>& bareName)
{
    if (bareName.size() == 0)
        return std::nullopt;
    LoadedSearch search{"lib" + std::string(bareName.data(), bareName.size()) + ".so", {}};
    if (dl_iterate_phdr(FindLoaded, &search) == 0)
        return std::nullopt;
    // RTLD_NOLOAD only takes another reference on the mapped copy.
    void* handle = dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return std::nullopt;
    const CFileVersion version = ReadVersion([handle](const char* symbol) { return dlsym(handle, symbol); });
    dlclose(handle);
    return version;
}

void Common_DisplayFileCmakeVersion(const basic_sv_wrapper<char>& name, bool isLibrary)
{
    std::optional<CFileVersion> version = isLibrary ? LoadedLibraryVersion(name) : std::nullopt;
    if (!version) {
        CLibWrapper loader(CSafeString(name), isLibrary);
        version = loader.OpenLibrary() ? ReadVersion([&loader](const char* symbol) {
            return reinterpret_cast<void*>(loader.GetFunction(symbol));
        })
                                       : CFileVersion{};
    }
    DisplayVersionLine(ShownName(name).c_str(), *version);
}

void Common_DisplayMainExecutableVersion(const char* name)
{
    DisplayVersionLine(name, CFileVersion{CAppState::ExecutableVersionMajor(), CAppState::ExecutableVersionMinor(),
                                          CAppState::ExecutableVersionPatch(), CAppState::ExecutableVersionTweak()});
}

void Common_DisplayEngineFileVersions()
{
    Common_DisplayMainExecutableVersion(kExecutableName);
    for (const char* library : kEngineLibraries) {
        if (*library) {
            DisplayLoadedLibrary(library);
            continue;
        }
        const CSafeString helper = CAppState::LogEnabled() ? CAppState::Log()->GetUiHelperLibName() : CSafeString();
        DisplayLoadedLibrary(helper.get());
    }
}

void Common_InitializeApplicationVersions(const basic_sv_wrapper<char>& name, bool isLibrary)
{
    std::optional<CFileVersion> version = isLibrary ? LoadedLibraryVersion(name) : std::nullopt;
    if (!version) {
        CLibWrapper loader(CSafeString(name), isLibrary);
        if (!loader.OpenLibrary())
            return;
        version = ReadVersion([&loader](const char* symbol) { return reinterpret_cast<void*>(loader.GetFunction(symbol)); });
    }
    CAppState::SetApplicationVersion((*version)[0], (*version)[1], (*version)[2], (*version)[3]);
}

CSafeString GetFileVersionString(const basic_sv_wrapper<char>& fileName)
{
    if (fileName.size() == 0)
        return CSafeString();
    const std::string name(fileName.data(), fileName.size());
    return CSafeString(CFormattedString("%s version number: VERSION", name).Text());
}

void Common_DisplayFileVersion(const basic_sv_wrapper<char>& fileName)
{
    const std::string name = fileName.size() == 0 ? std::string("<unknown>") : std::string(fileName.data(), fileName.size());
    const CSafeString version = fileName.size() == 0 ? CSafeString() : GetFileVersionString(fileName);
    if (version.empty()) {
        CAppState::Log()->Write(LOG_TYPE{TEST_STATUS_WARNING}, Quiet, *ZelLogger::GetDefaultFormat(TEST_STATUS_WARNING),
                                "Could not get version information for %s.", name);
    } else {
        const std::string text(version.get(), version.size());
        CAppState::Log()->Write(LOG_TYPE{TEST_STATUS_PASS}, Quiet, kVersionLineFormat, "%s ver %s", name, text);
        AddVersionMeta(name.c_str(), text);
    }
    FlushOutput(false);
}
