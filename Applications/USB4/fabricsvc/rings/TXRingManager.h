#pragma once
// TXRingManager: a transmit ring. Software writes descriptors from the
// producer index on and advances it; the controller sends them, advances its
// consumer index and marks each done. At most count - 1 descriptors are in flight.

#include "fabricsvc/rings/RingManager.h"

#include <vector>

class TXRingManager : public RingManager
{
public:
    // Ring 0 is enabled at once; the others wait for TxRingEnableFlow.
    TXRingManager(unsigned short ringNumber, unsigned short descriptorCount, unsigned short bufferSize,
                  EPathMode pathMode, bool e2eFlowControl, HostInterfaceAccess& access, KestrelMng& manager);

    void TxRingEnableFlow();
    void TxRingDisableFlow();
    // 1 when the packet was sent and completed; 0 with the reason in the record.
    int TxPacket(PacketRecord& record);
    // Sends the pieces of one frame in consecutive descriptors; returns how many
    // were sent. Errors land in the pieces' own records.
    std::uint32_t TxFrame(std::vector<PacketRecord>& pieces);

    std::uint32_t IndexRegister() const noexcept { return m_indexRegister; }
    DescriptorBytes const& LatestUsedDescriptor() const noexcept { return m_latestUsedDescriptor; }
    bool InterruptEnable() const noexcept { return m_interruptEnable; }
    void SetInterruptEnable(bool enable) noexcept { m_interruptEnable = enable; }

private:
    enum class Completion : std::uint8_t { Done, ConsumerTimeout, DescriptorTimeout };

    void CheckIndexes(Indexes indexes) const;
    // The packet plus its offset must fit a buffer.
    void CheckLength(BufferedTrafficPair const& piece) const;
    // Descriptor i takes the piece's descriptor words 2 and 3 and its bytes.
    void WriteDescriptor(unsigned short i, BufferedTrafficPair const& piece);
    void WriteProducer(std::uint32_t producer);
    // Waits for the consumer index to reach the producer index, then for the
    // last descriptor written to be done. indexes holds what was read last.
    Completion WaitForCompletion(std::uint64_t consumerDeadline, Indexes& indexes);

    std::uint32_t m_baseLowRegister = 0;
    std::uint32_t m_baseHighRegister = 0;
    std::uint32_t m_indexRegister = 0;
    std::uint32_t m_sizeRegister = 0;
    std::uint32_t m_controlRegister = 0;
    // Looked up and kept; the ring does not use them.
    [[maybe_unused]] std::uint32_t m_controlNextRegister = 0;
    [[maybe_unused]] std::uint32_t m_commonRegister = 0;
    DescriptorBytes m_latestUsedDescriptor{};
    bool m_interruptEnable = true;
    bool m_requestStatus = true;
};
