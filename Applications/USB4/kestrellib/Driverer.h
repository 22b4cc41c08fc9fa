#pragma once
// Finds the USB4 host controllers the kestrel driver has bound, through the
// module's sysfs directories, lets the operator choose one when there are
// several, and opens the chosen controller's device file.

#include <cstdint>
#include <string>
#include <vector>

#include "kestrellib/DeviceControl.h"
#include "kestrellib/KestrelDevice.h"

enum EHostDeviceType : std::uint32_t {
    HostDevicePci = 0,
    HostDevicePlatform = 1,
};

struct PciHostDeviceInfo {
    std::uint32_t bus;
    std::uint32_t device;
    std::uint32_t function;
    std::uint32_t domain;
    std::uint32_t deviceId;
    std::uint32_t vendorId;
};

struct PlatformHostDeviceInfo {
    std::uint32_t portId;
};

struct HostDeviceInfo {
    std::uint32_t type; // EHostDeviceType; any other value is invalid
    union {
        PciHostDeviceInfo pci;
        PlatformHostDeviceInfo platform;
    };
};

class Driverer : public CDeviceControl
{
public:
    // Discovers and selects at once, on the process's device-control seam or the given one.
    Driverer();
    explicit Driverer(KestrelDevice& device);
    ~Driverer() override;

    void GetComplianceDeviceInfo();
    void GetPlatformComplianceDeviceList();
    void GetPCIComplianceDeviceList();
    // The selected controller's device file, opened for reading and writing; -1 on any failure.
    int CreateDriverHandle();

    const std::vector<HostDeviceInfo>& DeviceList() const noexcept { return m_deviceList; }
    const HostDeviceInfo* SelectedDevice() const noexcept { return m_selectedDevice; }

private:
    std::string ReadSysfsEntry(const std::string& path);

    KestrelDevice& m_device;
    KestrelPaths m_paths;
    std::vector<HostDeviceInfo> m_deviceList;
    const HostDeviceInfo* m_selectedDevice = nullptr;
};
