#include "driverflip/Driverflip.h"

#include "conformkit/startup/SimulatedBench.h"

#include <mutex>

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

// Runs a stack move on the bench serving the process: how many controllers
// moved. Without a bench this platform has no stacks to move, and nothing
// moves; a selected bench that cannot be made is logged where it is attached.
template <typename Entry, typename... Args>
unsigned OnBench(const char* name, Args... args)
{
    if (!SimulatedBench::Attach())
        return 0;
    auto entry = reinterpret_cast<Entry>(SimulatedBench::Entry(name));
    return entry != nullptr ? entry(args...) : 0;
}

} // namespace

bool InitDriverflipTunneled(SwitchControllerType type)
{
    const unsigned moved = OnBench<unsigned (*)(unsigned)>("BenchSimDriverflipSwitch", static_cast<unsigned>(type));
    Record("InitDriverflipTunneled", type, moved);
    return true;
}

bool CleanupDriverflipTunneled()
{
    const unsigned moved = OnBench<unsigned (*)()>("BenchSimDriverflipRestore");
    Record("CleanupDriverflipTunneled", -1, moved);
    return true;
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
