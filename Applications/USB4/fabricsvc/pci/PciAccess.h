#pragma once
// The PCI-access seam: everything PravikDriverWrapper asks of libpci goes
// through one access object of this interface. By default libpci answers;
// with a simulated bench selected, the bench's PCI tree does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// A function as the access object lists it.
struct PciFunctionAddress
{
    int domain = 0;
    unsigned bus = 0;
    unsigned device = 0;
    unsigned function = 0;

    friend bool operator==(PciFunctionAddress const&, PciFunctionAddress const&) = default;
};

// One access object (libpci's pci_access). Destroying it frees it
// (pci_cleanup). Its device list is empty until ScanBus.
class PciAccess
{
public:
    virtual ~PciAccess() = default;

    // Whether initialisation found a way to reach configuration space.
    virtual bool HasAccessMethods() const = 0;
    // Replaces the device list by the functions present now (pci_scan_bus);
    // false when the scan failed, leaving the list empty.
    virtual bool ScanBus() = 0;
    virtual std::span<PciFunctionAddress const> Devices() const = 0;
    // Configuration reads and writes of Devices()[index]; false on failure.
    virtual bool ReadBlock(std::size_t index, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool WriteLong(std::size_t index, std::uint32_t offset, std::uint32_t value) = 0;
};

// Allocates and initialises an access object (pci_alloc, pci_init); null when
// the allocation failed.
using PciAccessFactory = std::function<std::unique_ptr<PciAccess>()>;

// libpci itself. Its error handler is replaced for every call, so a failing
// libpci call reports failure instead of ending the process.
PciAccessFactory LibPciAccessFactory();

// The process's choice: the simulated bench's PCI tree when a bench is
// selected, else libpci.
PciAccessFactory SelectedPciAccessFactory();
