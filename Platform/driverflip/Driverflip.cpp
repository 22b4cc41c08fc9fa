#include "driverflip/Driverflip.h"

#include "conformkit/startup/SimulatedBench.h"

#include <mutex>
#include <stdexcept>

namespace {

std::mutex& CallMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<DriverflipCall>& Calls()
{
    static std::vector<DriverflipCall> calls;
    return calls;
}

void Record(const char* function, int type, unsigned moved)
{
    std::lock_guard lock(CallMutex());
    Calls().push_back(DriverflipCall{function, type, moved});
}

// Runs a stack move on the bench serving the process. Without a bench there is
// no stack to move on this platform: nothing moves and the call still counts
// as done, as the switcher reports for a machine without such controllers.
// False only when a selected bench cannot be reached.
template <typename Move>
bool OnBench(unsigned& moved, Move move)
{
    try {
        void* library = ServingBenchLibrary();
        if (library != nullptr)
            moved = move(library);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool InitDriverflipTunneled(SwitchControllerType type)
{
    unsigned moved = 0;
    const bool done = OnBench(moved, [type](void* library) {
        return ResolveBenchEntry<unsigned (*)(unsigned)>(library, "BenchSimDriverflipSwitch")(type);
    });
    Record("InitDriverflipTunneled", type, moved);
    return done;
}

bool CleanupDriverflipTunneled()
{
    unsigned moved = 0;
    const bool done = OnBench(moved, [](void* library) {
        return ResolveBenchEntry<unsigned (*)()>(library, "BenchSimDriverflipRestore")();
    });
    Record("CleanupDriverflipTunneled", -1, moved);
    return done;
}

std::vector<DriverflipCall> DriverflipCalls()
{
    std::lock_guard lock(CallMutex());
    return Calls();
}

void ClearDriverflipCalls()
{
    std::lock_guard lock(CallMutex());
    Calls().clear();
}
