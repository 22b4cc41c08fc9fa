#include "conformkit/startup/SimulatedBench.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace SimulatedBench {

namespace {

constexpr const char* kLibrary = "libbenchsim.so";

struct Loaded {
    std::mutex mutex;
    void* library = nullptr;
    std::string reported; // the failure already logged
};

Loaded& TheLoaded()
{
    static Loaded loaded;
    return loaded;
}

// The library when it serves a bench; otherwise null, with the reason when it failed.
void* Library(std::string& error)
{
    const std::string file = SelectedFile();
    Loaded& loaded = TheLoaded();
    std::lock_guard lock(loaded.mutex);
    if (file.empty()) {
        // Only a test's bench can serve now, and its test has loaded the library.
        if (!loaded.library)
            loaded.library = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (!loaded.library)
            return nullptr;
        const auto active = reinterpret_cast<int (*)()>(dlsym(loaded.library, "BenchSimActive"));
        return active && active() != 0 ? loaded.library : nullptr;
    }
    if (!loaded.library)
        loaded.library = dlopen(kLibrary, RTLD_NOW);
    if (!loaded.library) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + kLibrary + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    using Attach = int (*)(const char*, char*, unsigned long);
    const auto attach = reinterpret_cast<Attach>(dlsym(loaded.library, "BenchSimAttach"));
    char reason[1024] = {};
    if (!attach) {
        error = std::string(kLibrary) + " lacks BenchSimAttach";
        return nullptr;
    }
    if (attach(file.c_str(), reason, sizeof reason) != 0) {
        error = reason;
        return nullptr;
    }
    return loaded.library;
}

} // namespace

std::string SelectedFile()
{
    if (const char* file = std::getenv("ZEL_BENCH"); file && *file)
        return file;
    if (!CAppState::AppStateSet() || !CAppState::AppSettings())
        return {};
    CSafeString setting;
    if (!CAppState::AppSettings()->GetAppSetting("SimulatedBench", setting, ScopeUserApplication))
        return {};
    return std::string(setting.get(), setting.size());
}

bool Selected()
{
    if (!SelectedFile().empty())
        return true;
    std::string ignored;
    return Library(ignored) != nullptr;
}

// The library while a bench serves; a bench file that cannot be made is logged once.
static void* Serving(std::string& error)
{
    void* library = Library(error);
    if (!library) {
        Loaded& loaded = TheLoaded();
        std::lock_guard lock(loaded.mutex);
        if (!error.empty() && error != loaded.reported && CAppState::AppStateSet() && CAppState::Log()) {
            loaded.reported = error;
            CAppState::Log()->Error("Simulated bench: %s", error.c_str());
        }
    }
    return library;
}

bool Attach(std::string* error)
{
    std::string reason;
    const bool serving = Serving(reason) != nullptr;
    if (error)
        *error = reason;
    return serving;
}

void* Entry(const char* name)
{
    std::string ignored;
    void* library = Serving(ignored);
    return library ? dlsym(library, name) : nullptr;
}

void Start()
{
    // Set but empty is a mistake (a variable not filled in), not a request for real hardware.
    if (const char* named = std::getenv("ZEL_BENCH"); named && !*named)
        DoThrow<ZelAppException>(TEST_STATUS_ABORT,
                                 "Simulated bench: ZEL_BENCH is set but empty: no bench file was given (unset "
                                 "ZEL_BENCH to run on real hardware)");
    const std::string file = SelectedFile();
    if (file.empty())
        return;
    std::string error;
    if (!Library(error))
        DoThrow<ZelAppException>(TEST_STATUS_ABORT, "Simulated bench: %s", error.c_str());
    // A simulated verdict must never pass for a real one: the program says so before anything else,
    // in its log and, for the window, on the terminal it was started from too.
    if (!CAppState::AppStateSet())
        return;
    if (CAppState::LogEnabled())
        CAppState::Log()->PrintLnOnly(0, "Simulated bench: %s", file.c_str());
    if (CAppState::UIType() == AppUITypeGUI) {
        std::printf("Simulated bench: %s\n", file.c_str());
        std::fflush(stdout);
    }
}

} // namespace SimulatedBench
