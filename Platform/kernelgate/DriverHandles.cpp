#include "kernelgate/KernelGate.h"

#include "internal/ControllerBackend.h"
#include "internal/DriverInstances.h"

// {6C3A9E3D-5B1F-4E7A-9D2C-1F8B0A7C4E21}
const ZelUuid CKernelGate::Guid = {0x6C3A9E3D, 0x5B1F, 0x4E7A, {0x9D, 0x2C, 0x1F, 0x8B, 0x0A, 0x7C, 0x4E, 0x21}};

CDriverHandles::CDriverHandles(const ZelUuid& interfaceId, bool /*presentOnly*/) : m_pImpl(std::make_unique<Impl>())
{
    // Only the compliance driver's own interface has instances.
    if (interfaceId == CKernelGate::Guid)
        m_pImpl->controllers = kernelgate::DiscoverControllers();
}

CDriverHandles::~CDriverHandles() = default;

unsigned int CDriverHandles::GetNoOfControllers() const
{
    return static_cast<unsigned int>(m_pImpl->controllers.size());
}

CGateBase::~CGateBase() = default;

CXHCIIoThread::~CXHCIIoThread() = default;
