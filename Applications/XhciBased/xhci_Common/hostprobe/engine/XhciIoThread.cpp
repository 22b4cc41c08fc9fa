#include "kernelgate/KernelGate.h"

#include "internal/StatusCodes.h"

// The interrupt-wait thread is not supported on this platform; the library owns its destructor.
CXHCIIoThread::CXHCIIoThread(CKernelGate* gate) : m_pGate(std::make_unique<CKernelGate*>(gate)) {}

std::uint32_t CXHCIIoThread::StartIoThread() { return status::NotImplemented; }

std::uint32_t CXHCIIoThread::WaitForInterrupt(std::uint32_t, std::uint32_t&) { return status::NotImplemented; }
