#include "fabricsvc/pci/PravikDriverWrapper.h"

#include "fabricsvc/pci/PciConfigSpace.h"

#include <stdexcept>
#include <utility>

PravikDriverWrapper::PravikDriverWrapper() : PravikDriverWrapper(SelectedPciAccessFactory()) {}

PravikDriverWrapper::PravikDriverWrapper(PciAccessFactory factory) : m_factory(std::move(factory))
{
    m_access = m_factory();
    if (m_access == nullptr)
        throw std::runtime_error("libPCI -> pci_alloc() call failed");
    if (!m_access->HasAccessMethods())
        throw std::runtime_error("libPCI -> pci_int() call failed to provide Accessor methods");
    m_initialized = true;
}

PravikDriverWrapper::~PravikDriverWrapper()
{
    Pravik_FreeResources();
}

std::optional<std::size_t> PravikDriverWrapper::FindFunction(std::uint32_t bus, std::uint32_t device,
                                                             std::uint32_t function) const
{
    auto const devices = m_access->Devices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        PciFunctionAddress const& d = devices[i];
        if (d.bus == bus && d.device == device && d.function == function
            && (m_segment == kAllSegments || d.domain == m_segment))
            return i;
    }
    return std::nullopt;
}

std::uint32_t PravikDriverWrapper::Pravik_ReadPCI(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                                  std::uint32_t offset, std::uint32_t length, void* buffer)
{
    if (buffer == nullptr || offset % 4 != 0 || !pci_config::Fits(offset, length))
        return kInvalidArgument;
    if (!Usable())
        return kAccessFailed;
    auto const index = FindFunction(bus, device, function);
    if (!index)
        return kNoSuchFunction;
    return m_access->ReadBlock(*index, offset, static_cast<std::uint8_t*>(buffer), length) ? kSuccess
                                                                                              : kAccessFailed;
}

std::uint32_t PravikDriverWrapper::Pravik_WritePCI(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                                   std::uint32_t offset, std::uint32_t value)
{
    if (offset % 4 != 0 || !pci_config::Fits(offset, sizeof value))
        return kInvalidArgument;
    if (!Usable())
        return kAccessFailed;
    auto const index = FindFunction(bus, device, function);
    if (!index)
        return kNoSuchFunction;
    return m_access->WriteLong(*index, offset, value) ? kSuccess : kAccessFailed;
}

std::uint32_t PravikDriverWrapper::Pravik_SetPCIESegmentNum(std::uint32_t segment)
{
    if (!m_initialized)
        return kAccessFailed;
    m_segment = static_cast<std::int32_t>(segment);
    return kSuccess;
}

std::uint32_t PravikDriverWrapper::Pravik_RescanPciBus()
{
    if (!m_initialized)
        return kAccessFailed;
    Pravik_FreeResources();
    auto access = m_factory();
    if (access == nullptr || !access->HasAccessMethods() || !access->ScanBus())
        return kAccessFailed;
    m_access = std::move(access);
    return kSuccess;
}

std::uint32_t PravikDriverWrapper::Pravik_FreeResources()
{
    m_access.reset();
    return kSuccess;
}
