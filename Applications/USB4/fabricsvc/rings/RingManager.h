#pragma once
// RingManager: one DMA descriptor ring of the host interface: its descriptor
// array and data buffers in the driver's DMA memory, a user-memory copy of the
// data last moved, and the time-out every ring wait shares. The receive and
// transmit rings build on it.

#include "fabricsvc/traffic/DescriptorLayout.h"
#include "fabricsvc/traffic/TrafficPair.h"
#include "conformkit/log/LogTypes.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "groundwork/PrintfFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class HostInterfaceAccess;
class KestrelMng;
class USB4Device;
enum EUSB4_REGISTERS : std::uint32_t;

enum EPacketError : std::uint32_t {
    PACKET_ERROR_NONE = 0,
    PACKET_ERROR_RING_FULL = 1,
    PACKET_ERROR_ILLEGAL_TX_DATA = 2,
    PACKET_ERROR_TIMEOUT = 3,
};

class RingManager
{
public:
    enum EPathMode : std::uint32_t {
        RAW_MODE = 0,   // every transport packet is one ring entry
        FRAME_MODE = 1, // packets from a start-of-frame to an end-of-frame PDF make one entry
    };

    struct PacketStatusInfo
    {
        EPacketError m_error = PACKET_ERROR_NONE;
    };
    using PacketRecord = std::pair<BufferedTrafficPair, PacketStatusInfo>;
    using DescriptorBytes = std::array<std::uint8_t, ring_descriptor::kSize>;

    // Milliseconds, shared by every ring and every ring wait.
    static std::uint64_t RING_TIMEOUT_SETTING;
    static constexpr std::uint64_t kDefaultTimeout = 500;

    // Builds the ring's memory; a failure releases what was built and passes on.
    RingManager(unsigned short ringNumber, unsigned short descriptorCount, unsigned short bufferSize,
                EPathMode pathMode, bool e2eFlowControl, HostInterfaceAccess& access, KestrelMng& manager);
    // Never throws: a release that fails is logged.
    virtual ~RingManager();
    RingManager(const RingManager&) = delete;
    RingManager& operator=(const RingManager&) = delete;

    void InitRing();
    // Releases every block even when one release fails; then throws the first failure.
    void FreeRingManager();

    static void SetTimeout(unsigned long milliseconds);
    // Milliseconds of the clock, as every ring deadline counts them.
    static std::uint64_t NowMs();
    static std::uint64_t DeadlineMs(std::uint64_t timeout) { return NowMs() + timeout; }
    static void SetDefaultTimeout();
    static char const* PacketErrorString(EPacketError error);

    unsigned short RingNumber() const noexcept { return m_ringNumber; }
    unsigned short DescriptorCount() const noexcept { return m_descriptorCount; }
    unsigned short BufferSize() const noexcept { return m_bufferSize; }
    EPathMode PathMode() const noexcept { return m_pathMode; }
    void SetPathMode(EPathMode mode) noexcept { m_pathMode = mode; }
    bool E2EFlowControl() const noexcept { return m_e2eFlowControl; }
    void SetE2EFlowControl(bool enable) noexcept { m_e2eFlowControl = enable; }
    // The driver-side address of descriptor i (i below the count), for callers that rewrite descriptors.
    void* DescriptorAddress(unsigned short i) const;
    std::uint64_t DescriptorRingAddress() const noexcept { return m_descriptorRingAddress; }
    // The physical address of data buffer i.
    std::uint64_t BufferAddress(unsigned short i) const { return m_buffers.at(i).second; }

protected:
    // Polls until done() holds or the deadline has passed, 100 µs between polls; the last poll comes after the deadline.
    template <typename Done>
    static bool PollUntil(std::uint64_t deadline, Done done)
    {
        while (!done()) {
            if (NowMs() > deadline)
                return false;
            PollPause();
        }
        return true;
    }
    static void PollPause();

    // The register of this ring: the record's ring-0 offset plus the ring's share of the stride.
    std::uint32_t RingRegister(USB4Device const& record, EUSB4_REGISTERS entry, std::uint32_t stride) const;
    void ReadDescriptor(unsigned short i, DescriptorBytes& out);
    // Copies descriptor i into out until its Descriptor Done bit is set; false at the deadline.
    bool WaitForDescriptorDone(unsigned short i, DescriptorBytes& out, std::uint64_t deadline);
    bool WaitForDescriptorDone(unsigned short i, DescriptorBytes& out)
    {
        return WaitForDescriptorDone(i, out, DeadlineMs(RING_TIMEOUT_SETTING));
    }
    // Words 2 and 3 (bytes 8 to 15) of descriptor i; the address words stay.
    void WriteDescriptorControl(unsigned short i, DescriptorBytes const& descriptor);
    static std::uint32_t DescriptorWord(DescriptorBytes const& descriptor, unsigned long word);
    static void SetDescriptorWord(DescriptorBytes& descriptor, unsigned long word, std::uint32_t value);
    static std::uint64_t DescriptorBufferAddress(DescriptorBytes const& descriptor);
    void* BufferKernelAddress(unsigned short i, std::uint32_t offset) const;

    // The index register's two halves.
    struct Indexes
    {
        std::uint32_t consumer;
        std::uint32_t producer;
    };
    Indexes ReadIndexes(std::uint32_t indexRegister);

    // Ring registers both directions program alike.
    void WriteBaseAddress(std::uint32_t lowRegister, std::uint32_t highRegister);
    // Clears the valid bit first, then the whole control register.
    void DisableRing(std::uint32_t controlRegister);

    // Lines that appear only while ring index tracing is on.
    template <typename... Args>
    static void Trace(TEST_STATUS status, printf_format<Args...> format, Args const&... args)
    {
        if (CAppState::IndexVerbose())
            CAppState::Log()->Write(status, format.view(), args...);
    }
    // The time as the trace lines show it.
    static CSafeString TraceTime();
    // The warning of a wait for Descriptor Done that ended at the time-out;
    // action names what was tried ("receive packet in RX").
    void TraceNotDone(char const* action, char const* closing, Indexes indexes) const;

    unsigned short m_ringNumber;
    unsigned short m_descriptorCount;
    unsigned short m_bufferSize;
    EPathMode m_pathMode;
    bool m_e2eFlowControl;
    void* m_descriptorRing = nullptr;
    std::uint64_t m_descriptorRingAddress = 0;
    // Per descriptor: its data buffer's driver-side and physical address.
    std::vector<std::pair<void*, std::uint64_t>> m_buffers;
    DescriptorBytes m_descriptor{};
    std::unique_ptr<std::uint8_t[]> m_localBuffer;
    HostInterfaceAccess& m_hostInterfaceAccess;
    KestrelMng& m_kestrelMng;
};
