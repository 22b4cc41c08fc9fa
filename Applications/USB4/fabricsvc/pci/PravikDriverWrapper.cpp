/*
 * Turns bus, device and function into an index in the current access object's device list and
 * reads or writes through that index. The constructor opens an access object but does not scan it,
 * so Pravik_RescanPciBus must succeed before any function can be found. A rescan discards the
 * object and makes another from the stored factory, while the chosen segment carries over.
 */
#include "fabricsvc/pci/PravikDriverWrapper.h"

#include "fabricsvc/pci/PciConfigSpace.h"

#include <stdexcept>
#include <utility>

PravikDriverWrapper::PravikDriverWrapper() : PravikDriverWrapper(SelectedPciAccessFactory()) {}

PravikDriverWrapper::PravikDriverWrapper(PciAccessFactory factory) : m_factory(std::move(factory))
{
    m_access = m_factory();
    // If the constructor throws, the destructor does not run, but the m_access member still frees
    // the object it holds.
    if (m_access == nullptr)
        throw std::runtime_error("libPCI -> pci_alloc() call failed");
    if (!m_access->HasAccessMethods())
        throw std::runtime_error("libPCI -> pci_int() call failed to provide Accessor methods");
    // Stays true from here on; a freed access object shows as a null m_access instead.
    m_initialized = true;
}

PravikDriverWrapper::~PravikDriverWrapper()
{
    Pravik_FreeResources();
}

std::uint32_t PravikDriverWrapper::Locate(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                          std::size_t& index) const
{
    if (!m_initialized || m_access == nullptr)
        return kAccessFailed;
    auto const devices = m_access->Devices();
    // With all segments selected the first listed match wins: if domains 0 and 1 both have 0:0.0,
    // the one listed later is reached only by selecting its segment.
    for (index = 0; index < devices.size(); ++index) {
        PciFunctionAddress const& d = devices[index];
        if (d.bus == bus && d.device == device && d.function == function
            && (m_segment == kAllSegments || d.domain == m_segment))
            return kSuccess;
    }
    return kNoSuchFunction;
}

std::uint32_t PravikDriverWrapper::Pravik_ReadPCI(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                                  std::uint32_t offset, std::uint32_t length, void* buffer)
{
    // Only the offset must be a multiple of 4; the length need not be. Offset 4092 with length 4
    // passes, with length 8 it is refused.
    if (buffer == nullptr || offset % 4 != 0 || !pci_config::Fits(offset, length))
        return kInvalidArgument;
    std::size_t index = 0;
    if (std::uint32_t const status = Locate(bus, device, function, index); status != kSuccess)
        return status;
    return m_access->ReadBlock(index, offset, static_cast<std::uint8_t*>(buffer), length) ? kSuccess
                                                                                             : kAccessFailed;
}

std::uint32_t PravikDriverWrapper::Pravik_WritePCI(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                                   std::uint32_t offset, std::uint32_t value)
{
    // Tested before the lookup, so a bad offset answers kInvalidArgument even while no access
    // object is open.
    if (offset % 4 != 0 || !pci_config::Fits(offset, sizeof value))
        return kInvalidArgument;
    std::size_t index = 0;
    if (std::uint32_t const status = Locate(bus, device, function, index); status != kSuccess)
        return status;
    return m_access->WriteLong(index, offset, value) ? kSuccess : kAccessFailed;
}

std::uint32_t PravikDriverWrapper::Pravik_SetPCIESegmentNum(std::uint32_t segment)
{
    if (!m_initialized)
        return kAccessFailed;
    // The segment filters in Locate, not during the scan, so a change takes effect at once without
    // a rescan.
    m_segment = static_cast<std::int32_t>(segment);
    return kSuccess;
}

std::uint32_t PravikDriverWrapper::Pravik_RescanPciBus()
{
    if (!m_initialized)
        return kAccessFailed;
    // The old object goes before the new one is opened. If a later step fails, none is left, and
    // accesses answer kAccessFailed until a rescan succeeds.
    Pravik_FreeResources();
    auto access = m_factory();
    if (access == nullptr || !access->HasAccessMethods() || !access->ScanBus())
        return kAccessFailed;
    // Stored only after a successful scan, so a rescan never leaves behind an object whose list
    // was not filled.
    m_access = std::move(access);
    return kSuccess;
}

std::uint32_t PravikDriverWrapper::Pravik_FreeResources()
{
    m_access.reset();
    return kSuccess;
}
