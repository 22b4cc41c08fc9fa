#pragma once
// The bench's side of the kestrel device-control seam, one per bench: a
// sysfs-like tree in a temporary folder that lists the bench's host
// interfaces the way the kestrel module lists its instances, and the device
// files opened onto them.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class Bench;
class HostInterface;

namespace hostif {

class KestrelFiles
{
public:
    explicit KestrelFiles(Bench& bench);
    ~KestrelFiles();
    KestrelFiles(const KestrelFiles&) = delete;
    KestrelFiles& operator=(const KestrelFiles&) = delete;

    // The folder that stands for /sys/module/kestrel/drivers, holding
    // "pci:kestrel" and "platform:kestrel"; made on first use. Empty when the
    // temporary folder cannot be made.
    std::string driversFolder();

    // As the system calls: a file descriptor or 0, else minus an errno value.
    // Device files are "/dev/kestrel_pci_<address>" and "/dev/kestrel_plat_<id>".
    int open(const std::string& path);
    int ioctl(int fd, unsigned long request, void* record);
    int close(int fd);

private:
    HostInterface* openedAt(int fd);
    void layOut();

    Bench& m_Bench;
    std::mutex m_Mutex;
    std::string m_Root;
    // The temporary folder refused the tree once: said once, not at every look.
    bool m_Refused = false;
    std::vector<std::pair<int, HostInterface*>> m_Open;
    // Far above what a process opens, so a stray real descriptor never matches.
    int m_NextFd = 0x4B0000;
};

} // namespace hostif
