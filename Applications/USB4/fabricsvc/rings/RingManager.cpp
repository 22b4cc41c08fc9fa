#include "fabricsvc/rings/RingManager.h"

#include "groundwork/ByteOrder.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/hostif/USB4Device.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/TimeString.h"
#include "groundwork/UserAbort.h"
#include "hostchecks/common/Delays.h"

#include <array>
#include <chrono>
#include <exception>

namespace {

constexpr std::uint32_t kDescriptorAlignment = 16;
constexpr std::uint32_t kBufferAlignment = 64;
constexpr unsigned int kRingManagerPollMicroseconds = 100;
// Bytes 8 to 15: the control word and the reserved word.
constexpr std::uint32_t kControlBytesOffset = 4 * ring_descriptor::kControlWord;
constexpr std::uint32_t kControlBytesLength = ring_descriptor::kSize - kControlBytesOffset;

constexpr std::array<char const*, 4> kPacketErrors{"no packet error", "packet ring full", "Illegal TX Traffic Data",
                                                   "packet timeout expired"};

void* Advance(void* base, std::uint64_t bytes)
{
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(base) + bytes);
}

} // namespace

std::uint64_t RingManager::RING_TIMEOUT_SETTING = RingManager::kDefaultTimeout;

RingManager::RingManager(unsigned short ringNumber, unsigned short descriptorCount, unsigned short bufferSize,
                         EPathMode pathMode, bool e2eFlowControl, HostInterfaceAccess& access, KestrelMng& manager)
    : m_ringNumber(ringNumber),
      m_descriptorCount(descriptorCount),
      m_bufferSize(bufferSize),
      m_pathMode(pathMode),
      m_e2eFlowControl(e2eFlowControl),
      m_hostInterfaceAccess(access),
      m_kestrelMng(manager)
{
    try {
        InitRing();
    } catch (...) {
        // The destructor will not run: nothing of the DMA memory may stay behind.
        try {
            FreeRingManager();
        } catch (...) {
        }
        throw;
    }
}

RingManager::~RingManager()
{
    UserAbortPauseScope pause;
    try {
        FreeRingManager();
    } catch (std::exception const& failure) {
        try {
            CAppState::Log()->Write(TEST_STATUS_WARNING, "Warning:  Ring %u memory not fully released: %s",
                                    unsigned(m_ringNumber), failure.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void RingManager::InitRing()
{
    m_descriptorRing = nullptr;
    m_descriptorRingAddress = 0;
    m_localBuffer = std::make_unique<std::uint8_t[]>(m_bufferSize);
    m_buffers.assign(m_descriptorCount, {nullptr, 0});
    m_kestrelMng.AllocateNonPagedMemory(std::uint32_t(m_descriptorCount) * ring_descriptor::kSize,
                                        kDescriptorAlignment, &m_descriptorRingAddress, &m_descriptorRing);
    for (unsigned short i = 0; i < m_descriptorCount; ++i) {
        auto& [kernel, physical] = m_buffers[i];
        m_kestrelMng.AllocateNonPagedMemory(m_bufferSize, kBufferAlignment, &physical, &kernel);
        std::array<std::uint8_t, 8> address{};
        byteorder::PutLe<std::uint32_t>(address.data(), std::uint32_t(physical));
        byteorder::PutLe<std::uint32_t>(address.data() + 4, std::uint32_t(physical >> 32));
        m_kestrelMng.MemCpyUserToKernel(DescriptorAddress(i), address.data(), std::uint32_t(address.size()));
    }
}

void RingManager::FreeRingManager()
{
    std::exception_ptr first;
    auto release = [&](void*& address) {
        if (address == nullptr)
            return;
        try {
            m_kestrelMng.ReleaseNonPagedMemory(address);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
        address = nullptr;
    };
    release(m_descriptorRing);
    for (auto& buffer : m_buffers)
        release(buffer.first);
    m_buffers.clear();
    m_localBuffer.reset();
    if (first)
        std::rethrow_exception(first);
}

void RingManager::SetTimeout(unsigned long milliseconds) { RING_TIMEOUT_SETTING = milliseconds; }

void RingManager::SetDefaultTimeout() { RING_TIMEOUT_SETTING = kDefaultTimeout; }

char const* RingManager::PacketErrorString(EPacketError error)
{
    return error < kPacketErrors.size() ? kPacketErrors[error] : "unknown ring manager packet error";
}

void* RingManager::DescriptorAddress(unsigned short i) const
{
    return Advance(m_descriptorRing, std::uint64_t(i) * ring_descriptor::kSize);
}

void* RingManager::BufferKernelAddress(unsigned short i, std::uint32_t offset) const
{
    return Advance(m_buffers[i].first, offset);
}

std::uint64_t RingManager::NowMs()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void RingManager::PollPause() { delayus(kRingManagerPollMicroseconds); }

// Read only for trace lines that are kept: every packet traces it.
CSafeString RingManager::TraceTime()
{
    return CAppState::IndexVerbose() ? MakeCurrentTimeString("- %H:%M:%S") : CSafeString();
}

std::uint32_t RingManager::RingRegister(USB4Device const& record, EUSB4_REGISTERS entry, std::uint32_t stride) const
{
    return record.GetRegisterOffset(entry) + stride * m_ringNumber;
}

void RingManager::ReadDescriptor(unsigned short i, DescriptorBytes& out)
{
    m_kestrelMng.MemCpyKernelToUser(out.data(), DescriptorAddress(i), ring_descriptor::kSize);
}

bool RingManager::WaitForDescriptorDone(unsigned short i, DescriptorBytes& out, std::uint64_t deadline)
{
    return PollUntil(deadline, [&] {
        ReadDescriptor(i, out);
        return ring_descriptor::DescriptorDone.Get(DescriptorWord(out, ring_descriptor::kControlWord)) != 0;
    });
}

void RingManager::WriteDescriptorControl(unsigned short i, DescriptorBytes const& descriptor)
{
    auto control = descriptor;
    m_kestrelMng.MemCpyUserToKernel(Advance(DescriptorAddress(i), kControlBytesOffset),
                                    control.data() + kControlBytesOffset, kControlBytesLength);
}

std::uint32_t RingManager::DescriptorWord(DescriptorBytes const& descriptor, unsigned long word)
{
    return byteorder::GetLe<std::uint32_t>(descriptor.data() + 4 * word);
}

void RingManager::SetDescriptorWord(DescriptorBytes& descriptor, unsigned long word, std::uint32_t value)
{
    byteorder::PutLe<std::uint32_t>(descriptor.data() + 4 * word, value);
}

std::uint64_t RingManager::DescriptorBufferAddress(DescriptorBytes const& descriptor)
{
    return std::uint64_t(DescriptorWord(descriptor, ring_descriptor::kAddressLowWord))
           | (std::uint64_t(DescriptorWord(descriptor, ring_descriptor::kAddressHighWord)) << 32);
}

RingManager::Indexes RingManager::ReadIndexes(std::uint32_t indexRegister)
{
    const std::uint32_t value = m_hostInterfaceAccess.readRegister(indexRegister);
    return {hi_regs::RING_INDEX_CONSUMER.Get(value), hi_regs::RING_INDEX_PRODUCER.Get(value)};
}

void RingManager::WriteBaseAddress(std::uint32_t lowRegister, std::uint32_t highRegister)
{
    m_hostInterfaceAccess.writeRegister(lowRegister, std::uint32_t(m_descriptorRingAddress), hi_regs::ALL_BITS);
    m_hostInterfaceAccess.writeRegister(highRegister, std::uint32_t(m_descriptorRingAddress >> 32), hi_regs::ALL_BITS);
}

void RingManager::DisableRing(std::uint32_t controlRegister)
{
    m_hostInterfaceAccess.writeRegister(controlRegister, 0, hi_regs::RING_CONTROL_VALID.Mask());
    m_hostInterfaceAccess.writeRegister(controlRegister, 0, hi_regs::ALL_BITS);
}

void RingManager::TraceNotDone(char const* action, char const* closing, Indexes indexes) const
{
    Trace(TEST_STATUS_WARNING,
          "Warning:  Descriptor Done bit is 0 when trying to %s Ring %u%s.  Ring size = %u. cons=%u prod=%u\n", action,
          unsigned(m_ringNumber), closing, unsigned(m_descriptorCount), indexes.consumer, indexes.producer);
}
