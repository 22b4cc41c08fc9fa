#include "conformkit/startup/SimulatedBench.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {
constexpr char const* kBenchLibrary = "libbenchsim.so";
}

std::string SelectedBenchFile()
{
    if (char const* file = std::getenv("ZEL_BENCH"); file != nullptr && *file != '\0')
        return file;
    CSafeString setting;
    if (CAppState::AppStateSet() && CAppState::AppSettings() != nullptr &&
        CAppState::AppSettings()->GetAppSetting("SimulatedBench", setting, ScopeUserApplication))
        return std::string(setting.data(), setting.size());
    return {};
}

void* ResolveBenchEntry(void* library, const char* name)
{
    void* const entry = dlsym(library, name);
    if (entry == nullptr)
        throw std::runtime_error(std::string("simulated bench: ") + kBenchLibrary + " has no entry " + name);
    return entry;
}

void* ServingBenchLibrary()
{
    void* library = dlopen(kBenchLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr && ResolveBenchEntry<int (*)()>(library, "BenchSimActive")() == 1)
        return library;
    std::string const file = SelectedBenchFile();
    if (file.empty())
        return nullptr;
    if (library == nullptr)
        library = dlopen(kBenchLibrary, RTLD_NOW);
    if (library == nullptr)
        throw std::runtime_error(std::string("simulated bench: cannot load ") + kBenchLibrary + ": " + dlerror());
    char error[512] = {};
    if (ResolveBenchEntry<int (*)(char const*, char*, unsigned long)>(library, "BenchSimAttach")(file.c_str(), error,
                                                                                                  sizeof error) != 0)
        throw std::runtime_error(std::string("simulated bench: ") + error);
    return library;
}
