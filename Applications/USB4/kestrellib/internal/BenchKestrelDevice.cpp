#include "internal/BenchKestrelDevice.h"

#include <cerrno>
#include <mutex>

#include "conformkit/startup/SimulatedBench.h"

namespace {

// The bench answers with minus an errno value, the system calls with -1 and errno.
int AsSystemCall(int result)
{
    if (result >= 0)
        return result;
    errno = -result;
    return -1;
}

} // namespace

BenchKestrelDevice& BenchKestrelDevice::Instance()
{
    static BenchKestrelDevice device;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The entry points, once resolved, serve every bench; the bench the
    // selected file names must exist before they are used.
    SimulatedBench::Attach();
    device.Resolve();
    return device;
}

void BenchKestrelDevice::Resolve()
{
    // The bench library stays loaded for the life of the process, so
    // entry points once resolved stay valid.
    if (m_Ioctl)
        return;
    const auto folder = reinterpret_cast<FolderEntry>(SimulatedBench::Entry("BenchSimKestrelDriversFolder"));
    const auto open = reinterpret_cast<OpenEntry>(SimulatedBench::Entry("BenchSimKestrelOpen"));
    const auto ioctl = reinterpret_cast<IoctlEntry>(SimulatedBench::Entry("BenchSimKestrelIoctl"));
    const auto close = reinterpret_cast<CloseEntry>(SimulatedBench::Entry("BenchSimKestrelClose"));
    if (!folder || !open || !ioctl || !close)
        return;
    m_Folder = folder;
    m_Open = open;
    m_Close = close;
    m_Ioctl = ioctl;
}

KestrelPaths BenchKestrelDevice::Paths()
{
    KestrelPaths paths;
    char folder[4096];
    if (!m_Folder || m_Folder(folder, sizeof folder) < 0) {
        // No bench: folders that do not exist, so discovery finds nothing.
        paths.platformDriverDir.clear();
        paths.pciDriverDir.clear();
        return paths;
    }
    paths.platformDriverDir = std::string(folder) + "/platform:kestrel";
    paths.pciDriverDir = std::string(folder) + "/pci:kestrel";
    return paths;
}

int BenchKestrelDevice::Open(const char* path)
{
    return m_Open ? AsSystemCall(m_Open(path)) : AsSystemCall(-ENODEV);
}

int BenchKestrelDevice::Ioctl(int fd, unsigned long request, void* record)
{
    return m_Ioctl ? AsSystemCall(m_Ioctl(fd, request, record)) : AsSystemCall(-ENODEV);
}

int BenchKestrelDevice::Close(int fd)
{
    return m_Close ? AsSystemCall(m_Close(fd)) : AsSystemCall(-EBADF);
}
