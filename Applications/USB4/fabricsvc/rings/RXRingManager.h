#pragma once
// RXRingManager: a receive ring. Software posts free descriptors, the
// controller fills them from its producer index on; the ring takes what was
// filled one at a time (RxPacket) or all at once (GetReceivedData), re-arms
// each descriptor and keeps its consumer index one behind what it has taken.

#include "fabricsvc/rings/RingManager.h"
#include "groundwork/CustomUniquePtr.h"

class RXRingManager : public RingManager
{
public:
    // Ring 0 is enabled at once; the others wait for RxRingEnableFlow. The
    // three kept values are the HAL's and are not used here.
    RXRingManager(unsigned short ringNumber, unsigned short descriptorCount, unsigned short bufferSize,
                  EPathMode pathMode, bool e2eFlowControl, unsigned short txE2EHopID, unsigned short sofPdfMask,
                  unsigned short eofPdfMask, HostInterfaceAccess& access, bool interruptEnable, unsigned char offset,
                  unsigned int kept1, unsigned int kept2, unsigned int kept3, KestrelMng& manager);

    void RxRingEnableFlow();
    void RxRingDisableFlow();
    bool IsEmpty();
    // 1 when a packet was taken into the record (valid until the next receive
    // on this ring), 0 with error 3 when none came within the ring time-out.
    int RxPacket(PacketRecord& record) { return RxPacket(record, DeadlineMs(RING_TIMEOUT_SETTING)); }
    // The same, waiting no later than the deadline (milliseconds, NowMs).
    int RxPacket(PacketRecord& record, std::uint64_t deadline);
    // Every pending packet as a new receive pair, which the caller owns. With
    // passive set the ring is left as it was. A frame the packet decoder
    // refuses is logged and left out.
    custom_unique_ptr<std::vector<ITrafficPair const*>> GetReceivedData(bool passive);

    unsigned short LastProducerIndex() const noexcept { return m_lastProducerIndex; }
    std::uint32_t IndexRegister() const noexcept { return m_indexRegister; }
    DescriptorBytes const& LatestUsedDescriptor() const noexcept { return m_latestUsedDescriptor; }
    unsigned short TxE2EHopID() const noexcept { return m_txE2EHopID; }
    void SetTxE2EHopID(unsigned short hopId) noexcept { m_txE2EHopID = hopId; }
    unsigned short EofPdfMask() const noexcept { return m_eofPdfMask; }
    unsigned short SofPdfMask() const noexcept { return m_sofPdfMask; }
    void SetPdfMasks(unsigned short eofMask, unsigned short sofMask) noexcept
    {
        m_eofPdfMask = eofMask;
        m_sofPdfMask = sofMask;
    }
    bool InterruptEnable() const noexcept { return m_interruptEnable; }
    void SetInterruptEnable(bool enable) noexcept { m_interruptEnable = enable; }

private:
    // The words 2 and 3 a free descriptor is posted with.
    DescriptorBytes PostedDescriptor() const;
    void Rearm(unsigned short i);
    // Waits for descriptor i to be done and copies its data into the local
    // buffer; false on time-out. corrupted is the message for a wrong address.
    bool TakeEntry(unsigned short i, std::uint32_t& length, bool corruptedNamesRing, std::uint64_t deadline);
    void CheckIndexes(Indexes indexes, bool single) const;

    unsigned short m_lastProducerIndex = 0;
    unsigned short m_eofPdfMask;
    unsigned short m_sofPdfMask;
    unsigned short m_txE2EHopID;
    bool m_interruptEnable;
    bool m_requestStatus = true;
    unsigned char m_offset;
    std::uint32_t m_baseLowRegister = 0;
    std::uint32_t m_baseHighRegister = 0;
    std::uint32_t m_indexRegister = 0;
    std::uint32_t m_sizeRegister = 0;
    std::uint32_t m_controlRegister = 0;
    std::uint32_t m_pdfMaskRegister = 0;
    DescriptorBytes m_latestUsedDescriptor{};
    // The HAL's; nothing here reads them.
    [[maybe_unused]] std::uint32_t m_kept[3];
};
