#include "kestrellib/Driverer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotAnInstance = "module";
// A PCI device file's name is this long when every part fits its width; a
// longer one names a function that cannot exist.
constexpr std::size_t kPciFileNameLength = sizeof("kestrel_pci_0000:00:00.0") - 1;

// The logger of the application state; discovery logs nothing without one.
ZelLogger* LoggerIfAny()
{
    return CAppState::AppStateSet() ? CAppState::Log() : nullptr;
}

template <typename... Args>
void Write(TEST_STATUS status, ELogLevel level, printf_format<Args...> format, const Args&... args)
{
    if (ZelLogger* log = LoggerIfAny())
        log->Write(status, level, format.view(), args...);
}

template <typename... Args>
void Write(TEST_STATUS status, printf_format<Args...> format, const Args&... args)
{
    if (ZelLogger* log = LoggerIfAny())
        log->Write(status, format.view(), args...);
}

// A controller's line, handed to `out` as a format and its arguments: indented
// for the operator's choice, plain in the log.
template <typename Out>
auto DeviceLine(const HostDeviceInfo& info, Out out)
{
    if (info.type == HostDevicePlatform)
        return out("Platform Device: Port-id = %u", info.platform.portId);
    return out("PCI Device: VendorID:DeviceID = 0x%04x:0x%04x, Domain:B:D:F = %04x:%02x:%02x:%x", info.pci.vendorId,
               info.pci.deviceId, info.pci.domain, info.pci.bus, info.pci.device, info.pci.function);
}

CSafeString IndentedLine(const HostDeviceInfo& info)
{
    return DeviceLine(info, [](const char* format, const auto&... args) {
        return CSafeString(CFormattedString(format, args...).Text());
    });
}

// Entries of a driver directory that are instances: folders (links followed) but "module".
std::vector<fs::directory_entry> Instances(const fs::path& driver)
{
    std::vector<fs::directory_entry> instances;
    for (const fs::directory_entry& entry : fs::directory_iterator(driver))
        if (entry.is_directory() && entry.path().filename() != kNotAnInstance)
            instances.push_back(entry);
    return instances;
}

} // namespace

Driverer::Driverer() : Driverer(KestrelDevice::ForProcess()) {}

Driverer::Driverer(KestrelDevice& device) : m_device(device), m_paths(device.Paths())
{
    GetComplianceDeviceInfo();
}

Driverer::~Driverer() = default;

std::string Driverer::ReadSysfsEntry(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        Write(TEST_STATUS_ERROR, "Failed to read sysfs entry: %s", path);
        return {};
    }
    std::string word;
    in >> word;
    return word;
}

void Driverer::GetPlatformComplianceDeviceList()
{
    if (!fs::is_directory(m_paths.platformDriverDir)) {
        Write(TEST_STATUS_PASS, Verbose, "No Platform-based USB4 host controllers detected on this system.");
        return;
    }
    try {
        for (const fs::directory_entry& instance : Instances(m_paths.platformDriverDir)) {
            for (const fs::directory_entry& file : fs::directory_iterator(instance.path())) {
                if (!file.is_regular_file() || file.path().filename() != "id")
                    continue;
                const std::string word = ReadSysfsEntry(file.path().string());
                if (word.empty())
                    continue;
                HostDeviceInfo info{};
                info.type = HostDevicePlatform;
                info.platform.portId = static_cast<std::uint32_t>(std::stoi(word));
                m_deviceList.push_back(info);
            }
        }
    } catch (const fs::filesystem_error& error) {
        if (ZelLogger* log = LoggerIfAny())
            log->Error("%s", error.what());
    }
}

void Driverer::GetPCIComplianceDeviceList()
{
    if (!fs::is_directory(m_paths.pciDriverDir)) {
        Write(TEST_STATUS_PASS, Verbose, "No PCI-based USB4 host controllers detected on this system.");
        return;
    }
    const std::regex separators("[.:]");
    try {
        for (const fs::directory_entry& instance : Instances(m_paths.pciDriverDir)) {
            const std::string name = instance.path().filename().string();
            const std::vector<std::string> tokens(
                std::sregex_token_iterator(name.begin(), name.end(), separators, -1), std::sregex_token_iterator());
            if (tokens.size() != 4) {
                Write(TEST_STATUS_PASS, Verbose, "Found unexpected device Name - %s", name);
                continue;
            }
            HostDeviceInfo info{};
            info.type = HostDevicePci;
            info.pci.domain = static_cast<std::uint32_t>(std::stoi(tokens[0], nullptr, 16));
            info.pci.bus = static_cast<std::uint32_t>(std::stoi(tokens[1], nullptr, 16));
            info.pci.device = static_cast<std::uint32_t>(std::stoi(tokens[2], nullptr, 16));
            info.pci.function = static_cast<std::uint32_t>(std::stoi(tokens[3], nullptr, 16));
            for (const fs::directory_entry& file : fs::directory_iterator(instance.path())) {
                if (!file.is_regular_file())
                    continue;
                const std::string fileName = file.path().filename().string();
                if (fileName != "device" && fileName != "vendor")
                    continue;
                const std::string word = ReadSysfsEntry(file.path().string());
                if (word.empty())
                    continue;
                const auto value = static_cast<std::uint32_t>(std::stol(word, nullptr, 16));
                (fileName == "device" ? info.pci.deviceId : info.pci.vendorId) = value;
            }
            m_deviceList.push_back(info);
        }
    } catch (const fs::filesystem_error& error) {
        if (ZelLogger* log = LoggerIfAny())
            log->Error("%s", error.what());
    }
}

void Driverer::GetComplianceDeviceInfo()
{
    GetPlatformComplianceDeviceList();
    GetPCIComplianceDeviceList();
    Write(TEST_STATUS_PASS, Verbose, "deviceList size = %lu", static_cast<unsigned long>(m_deviceList.size()));
    if (m_deviceList.empty()) {
        Write(TEST_STATUS_ERROR, "No USB4 Devices found.");
        return;
    }
    if (m_deviceList.size() == 1) {
        m_selectedDevice = &m_deviceList.front();
    } else {
        std::vector<CSafeString> lines;
        for (const HostDeviceInfo& info : m_deviceList)
            lines.push_back(IndentedLine(info));
        std::int32_t chosen = -1;
        if (CAppState::AppStateSet() && CAppState::UserInput())
            CAppState::UserInput()->SelectItem(EUIMode::Modal, 0xFFFFFFFF,
                                               "Please select the host instance to use for testing", lines, &chosen,
                                               "", "", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_deviceList.size()) {
            Write(TEST_STATUS_WARNING, "No kestrel driver selected.");
            return;
        }
        m_selectedDevice = &m_deviceList[static_cast<std::size_t>(chosen)];
    }
    Write(TEST_STATUS_PASS, Verbose, "Selected USB4 HC Device");
    DeviceLine(*m_selectedDevice,
               [](const char* format, const auto&... args) { Write(TEST_STATUS_PASS, Verbose, format, args...); });
}

int Driverer::CreateDriverHandle()
{
    if (!m_selectedDevice) {
        Write(TEST_STATUS_ERROR, "Cannot open driver handle: no selected device");
        return -1;
    }
    char name[64];
    std::string path;
    switch (m_selectedDevice->type) {
    case HostDevicePlatform:
        std::snprintf(name, sizeof name, "kestrel_plat_%u", m_selectedDevice->platform.portId);
        path = m_paths.deviceDir + "/" + name;
        break;
    case HostDevicePci: {
        const PciHostDeviceInfo& pci = m_selectedDevice->pci;
        const int length = std::snprintf(name, sizeof name, "kestrel_pci_%04x:%02x:%02x.%x", pci.domain, pci.bus,
                                         pci.device, pci.function);
        path = m_paths.deviceDir + "/" + name;
        // A name longer than its form would have been cut short to another
        // function's device file: refused rather than opened.
        if (static_cast<std::size_t>(length) != kPciFileNameLength) {
            Write(TEST_STATUS_WARNING, "Unexpected driver path format %s: Should be /dev/kestrel_pci_0000:00:00.0", path);
            return -1;
        }
        break;
    }
    default:
        Write(TEST_STATUS_ERROR, "Invalid Host Device Info structure");
        return -1;
    }
    const int fd = m_device.Open(path.c_str());
    if (fd < 0) {
        const int error = errno;
        Write(TEST_STATUS_ERROR, "Unable to open kestrel device file at %s: %s", path, std::strerror(error));
        return -1;
    }
    return fd;
}
