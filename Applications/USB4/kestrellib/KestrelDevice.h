#pragma once
// The device-control seam: every open, I/O control and close on the kestrel
// device files, and the folders discovery reads, go through one KestrelDevice.
// The real one makes the system calls; with a simulated bench serving the
// process the same request numbers and record bytes go to the bench's host
// interfaces, whose device files a sysfs-like tree in a temporary folder
// lists. The bench library is loaded by name at run time, only then.

#include <string>

struct KestrelPaths {
    std::string platformDriverDir = "/sys/module/kestrel/drivers/platform:kestrel";
    std::string pciDriverDir = "/sys/module/kestrel/drivers/pci:kestrel";
    std::string deviceDir = "/dev";
};

class KestrelDevice
{
public:
    virtual ~KestrelDevice() = default;

    virtual KestrelPaths Paths() = 0;
    // As the system calls: -1 with errno set on failure.
    virtual int Open(const char* path) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* record) = 0;
    virtual int Close(int fd) = 0;

    // The process's device: one a test installed (ScopedKestrelDevice); else
    // the simulated bench's when one serves the process; else the system's.
    static KestrelDevice& ForProcess();
};

// The system calls, on the given folders.
class SystemKestrelDevice : public KestrelDevice
{
public:
    explicit SystemKestrelDevice(KestrelPaths paths = {});
    KestrelPaths Paths() override { return m_Paths; }
    int Open(const char* path) override;
    int Ioctl(int fd, unsigned long request, void* record) override;
    int Close(int fd) override;

private:
    KestrelPaths m_Paths;
};

// Makes a device the process's for its life; the previous one comes back afterwards.
class ScopedKestrelDevice
{
public:
    explicit ScopedKestrelDevice(KestrelDevice& device);
    ~ScopedKestrelDevice();
    ScopedKestrelDevice(const ScopedKestrelDevice&) = delete;
    ScopedKestrelDevice& operator=(const ScopedKestrelDevice&) = delete;

private:
    KestrelDevice* m_Previous;
};
