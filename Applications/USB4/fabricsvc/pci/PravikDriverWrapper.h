#pragma once
// PCI configuration space of functions given by bus, device and function,
// within one PCI segment (domain) or all of them, over one access object.
// Failures are status values, never exceptions, once the wrapper exists.

#include "fabricsvc/pci/PciAccess.h"

#include <cstdint>
#include <memory>

class PravikDriverWrapper
{
public:
    // Wrapper status values.
    static constexpr std::uint32_t kSuccess = 0;
    static constexpr std::uint32_t kInvalidArgument = 1;
    static constexpr std::uint32_t kAccessFailed = 4;
    static constexpr std::uint32_t kNoSuchFunction = 7;
    static constexpr std::int32_t kAllSegments = -1;

    // Opens an access object of the process's choice (libpci unless a bench
    // is selected); throws std::runtime_error when it cannot be allocated or
    // has no access method. The device list stays empty until the first
    // rescan.
    PravikDriverWrapper();
    explicit PravikDriverWrapper(PciAccessFactory factory);
    ~PravikDriverWrapper();

    PravikDriverWrapper(PravikDriverWrapper const&) = delete;
    PravikDriverWrapper& operator=(PravikDriverWrapper const&) = delete;

    std::uint32_t Pravik_ReadPCI(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                 std::uint32_t offset, std::uint32_t length, void* buffer);
    std::uint32_t Pravik_WritePCI(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                  std::uint32_t offset, std::uint32_t value);
    // 0xFFFFFFFF (read as -1) selects every segment.
    std::uint32_t Pravik_SetPCIESegmentNum(std::uint32_t segment);
    // Frees the access object, opens a new one and scans it.
    std::uint32_t Pravik_RescanPciBus();
    // Frees the access object; reads and writes answer 4 until a rescan.
    std::uint32_t Pravik_FreeResources();

    std::int32_t Segment() const { return m_segment; }

private:
    // kSuccess with the function's index in the device list of the access
    // object, or the status that refuses an access to it.
    std::uint32_t Locate(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::size_t& index) const;

    PciAccessFactory m_factory;
    std::unique_ptr<PciAccess> m_access;
    std::int32_t m_segment = kAllSegments;
    bool m_initialized = false;
};
