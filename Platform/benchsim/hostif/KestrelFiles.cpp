#include "benchsim/hostif/KestrelFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "benchsim/Bench.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/KestrelRequests.h"
#include "benchsim/TemporaryFolder.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

namespace fs = std::filesystem;

namespace hostif {

namespace {

constexpr const char* kDeviceFolder = "/dev/";
// What a driver directory holds besides its instances.
constexpr const char* kDriverControlFiles[] = {"bind", "unbind", "new_id", "uevent"};

std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text << '\n';
}

} // namespace

KestrelFiles::KestrelFiles(Bench& bench) : m_Bench(bench) {}

KestrelFiles::~KestrelFiles()
{
    if (!m_Root.empty())
        RemoveBenchTemporaryFolder(m_Root);
}

void KestrelFiles::layOut()
{
    fs::path root;
    try {
        root = MakeBenchTemporaryFolder("benchsim-kestrel", "simulated bench: cannot make the kestrel driver's files");
    } catch (const std::system_error& failure) {
        // Without it the driver lists no host controller, which would point at the product.
        if (!m_Refused && CAppState::AppStateSet() && CAppState::LogEnabled())
            CAppState::Log()->PrintLnOnly(0, "%s", failure.what());
        m_Refused = true;
        return;
    }
    std::error_code error;
    const fs::path drivers = root / "drivers";
    const fs::path pciDriver = drivers / "pci:kestrel";
    const fs::path platformDriver = drivers / "platform:kestrel";
    // Below the root alone: an end at once may have removed it already.
    MakeFoldersBelow(root, root / "module", error);
    for (const fs::path& driver : {pciDriver, platformDriver}) {
        MakeFoldersBelow(root, driver, error);
        for (const char* file : kDriverControlFiles)
            WriteFile(driver / file, "");
        fs::create_directory_symlink("../../module", driver / "module", error);
    }
    // Instances are links to their device folders, as in sysfs.
    for (HostInterface* hostInterface : m_Bench.models<HostInterface>()) {
        const HostInterfaceConfig& config = hostInterface->config();
        const std::string instance = hostInterface->instanceName();
        const fs::path device = root / "devices" / instance;
        MakeFoldersBelow(root, device, error);
        const bool pci = config.busType == HostInterfaceBus::Pci;
        if (pci) {
            WriteFile(device / "vendor", Hex4(config.vendorId));
            WriteFile(device / "device", Hex4(config.deviceId));
        } else {
            WriteFile(device / "id", std::to_string(config.platformId));
        }
        fs::create_directory_symlink("../../devices/" + instance, (pci ? pciDriver : platformDriver) / instance,
                                     error);
    }
    m_Root = root.string();
}

std::string KestrelFiles::driversFolder()
{
    std::lock_guard lock(m_Mutex);
    if (m_Root.empty())
        layOut();
    return m_Root.empty() ? std::string() : m_Root + "/drivers";
}

int KestrelFiles::open(const std::string& path)
{
    for (HostInterface* hostInterface : m_Bench.models<HostInterface>()) {
        if (path != kDeviceFolder + hostInterface->deviceFileName())
            continue;
        hostInterface->setInterruptAck(true);
        std::lock_guard lock(m_Mutex);
        const int fd = m_NextFd++;
        m_Open.emplace_back(fd, hostInterface);
        return fd;
    }
    return -ENOENT;
}

HostInterface* KestrelFiles::openedAt(int fd)
{
    std::lock_guard lock(m_Mutex);
    for (const auto& [open, hostInterface] : m_Open)
        if (open == fd)
            return hostInterface;
    return nullptr;
}

int KestrelFiles::ioctl(int fd, unsigned long request, void* record)
{
    HostInterface* hostInterface = openedAt(fd);
    if (!hostInterface)
        return -EBADF;
    return -ServeKestrelRequest(*hostInterface, request, record);
}

int KestrelFiles::close(int fd)
{
    std::lock_guard lock(m_Mutex);
    for (auto it = m_Open.begin(); it != m_Open.end(); ++it) {
        if (it->first == fd) {
            m_Open.erase(it);
            return 0;
        }
    }
    return -EBADF;
}

} // namespace hostif
