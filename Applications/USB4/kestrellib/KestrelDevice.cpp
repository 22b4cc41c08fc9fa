#include "kestrellib/KestrelDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "conformkit/startup/SimulatedBench.h"
#include "internal/BenchKestrelDevice.h"

namespace {

std::atomic<KestrelDevice*> g_Installed{nullptr};

} // namespace

KestrelDevice& KestrelDevice::ForProcess()
{
    if (KestrelDevice* installed = g_Installed.load())
        return *installed;
    if (SimulatedBench::Selected())
        return BenchKestrelDevice::Instance();
    static SystemKestrelDevice system;
    return system;
}

SystemKestrelDevice::SystemKestrelDevice(KestrelPaths paths) : m_Paths(std::move(paths)) {}

int SystemKestrelDevice::Open(const char* path)
{
    return ::open(path, O_RDWR);
}

int SystemKestrelDevice::Ioctl(int fd, unsigned long request, void* record)
{
    return ::ioctl(fd, request, record);
}

int SystemKestrelDevice::Close(int fd)
{
    return ::close(fd);
}

ScopedKestrelDevice::ScopedKestrelDevice(KestrelDevice& device) : m_Previous(g_Installed.exchange(&device)) {}

ScopedKestrelDevice::~ScopedKestrelDevice()
{
    g_Installed.store(m_Previous);
}
