// The entry points the kestrel device-control seam of libkestrellib resolves
// by name when a bench serves the process. Each works on the bench of the
// moment and answers as the system call would, with minus an errno value.
#include <cerrno>
#include <cstring>
#include <string>

#include "benchsim/Bench.h"
#include "benchsim/hostif/KestrelFiles.h"

#define BENCHSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The bench's device files, looked up once per bench and thread: every
// register access passes here.
hostif::KestrelFiles& FilesOf(Bench& bench)
{
    thread_local std::uint64_t serial = 0;
    thread_local hostif::KestrelFiles* files = nullptr;
    if (serial != bench.serial()) {
        files = &bench.attachment<hostif::KestrelFiles>();
        serial = bench.serial();
    }
    return *files;
}

} // namespace

// Copies the drivers folder into `folder`; its length, or minus an errno value.
BENCHSIM_EXPORT int BenchSimKestrelDriversFolder(char* folder, unsigned long size)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -ENODEV;
    const std::string drivers = FilesOf(*bench).driversFolder();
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
    return FilesOf(*bench).open(path ? path : "");
}

BENCHSIM_EXPORT int BenchSimKestrelIoctl(int fd, unsigned long request, void* record)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -EBADF;
    return FilesOf(*bench).ioctl(fd, request, record);
}

BENCHSIM_EXPORT int BenchSimKestrelClose(int fd)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -EBADF;
    return FilesOf(*bench).close(fd);
}
