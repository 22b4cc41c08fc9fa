// The entry points the kestrel device-control seam of libkestrellib resolves
// by name when a bench serves the process. Each works on the bench of the
// moment and answers as the system call would, with minus an errno value.
#include <cerrno>
#include <cstring>
#include <string>

#include "benchsim/Bench.h"
#include "benchsim/hostif/KestrelFiles.h"

#define BENCHSIM_EXPORT extern "C" __attribute__((visibility("default")))

// Copies the drivers folder into `folder`; its length, or minus an errno value.
BENCHSIM_EXPORT int BenchSimKestrelDriversFolder(char* folder, unsigned long size)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -ENODEV;
    const std::string drivers = bench->attachment<hostif::KestrelFiles>().driversFolder();
    if (drivers.empty())
        return -EIO;
    if (!folder || drivers.size() >= size)
        return -ENAMETOOLONG;
    std::memcpy(folder, drivers.c_str(), drivers.size() + 1);
    return static_cast<int>(drivers.size());
}

BENCHSIM_EXPORT int BenchSimKestrelOpen(const char* path)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -ENODEV;
    return bench->attachment<hostif::KestrelFiles>().open(path ? path : "");
}

BENCHSIM_EXPORT int BenchSimKestrelIoctl(int fd, unsigned long request, void* record)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -EBADF;
    return bench->attachment<hostif::KestrelFiles>().ioctl(fd, request, record);
}

BENCHSIM_EXPORT int BenchSimKestrelClose(int fd)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -EBADF;
    return bench->attachment<hostif::KestrelFiles>().close(fd);
}
