#include "fabricsvc/rings/TXRingManager.h"

#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/hostif/USB4Device.h"
#include "groundwork/DoThrow.h"

#include <algorithm>

using namespace hi_regs;

namespace {

// A descriptor's Offset field: byte 11 of its bytes.
constexpr std::uint32_t kOffsetByte = 4 * ring_descriptor::kControlWord + ring_descriptor::Offset.shift / 8;

std::uint32_t OffsetOf(BufferedTrafficPair const& piece)
{
    return piece.m_descriptorBuffer != nullptr && piece.m_descriptorLength > kOffsetByte
               ? piece.m_descriptorBuffer[kOffsetByte]
               : 0;
}

} // namespace

TXRingManager::TXRingManager(unsigned short ringNumber, unsigned short descriptorCount, unsigned short bufferSize,
                             EPathMode pathMode, bool e2eFlowControl, HostInterfaceAccess& access, KestrelMng& manager)
    : RingManager(ringNumber, descriptorCount, bufferSize, pathMode, e2eFlowControl, access, manager)
{
    const USB4Device record;
    m_baseLowRegister = RingRegister(record, USB4_REGISTER_TX_RING_BASE_LOW, RING_STRIDE);
    m_baseHighRegister = RingRegister(record, USB4_REGISTER_TX_RING_BASE_HIGH, RING_STRIDE);
    m_indexRegister = RingRegister(record, USB4_REGISTER_TX_RING_INDEX, RING_STRIDE);
    m_sizeRegister = RingRegister(record, USB4_REGISTER_TX_RING_SIZE, RING_STRIDE);
    m_controlRegister = RingRegister(record, USB4_REGISTER_TX_RING_CONTROL, RING_CONTROL_STRIDE);
    m_controlNextRegister = RingRegister(record, USB4_REGISTER_TX_RING_CONTROL_NEXT, RING_CONTROL_STRIDE);
    m_commonRegister = record.GetRegisterOffset(USB4_REGISTER_TX_RING_COMMON);
    if (m_ringNumber == 0)
        TxRingEnableFlow();
}

void TXRingManager::TxRingEnableFlow()
{
    DisableRing(m_controlRegister);
    WriteBaseAddress(m_baseLowRegister, m_baseHighRegister);
    m_hostInterfaceAccess.writeRegister(m_sizeRegister, RING_SIZE_COUNT.Set(0, m_descriptorCount), RING_SIZE_COUNT.Mask());
    DescriptorBytes control{};
    std::uint32_t word = ring_descriptor::InterruptEnable.Set(0, m_interruptEnable);
    word = ring_descriptor::RequestStatus.Set(word, m_requestStatus);
    SetDescriptorWord(control, ring_descriptor::kControlWord, word);
    for (unsigned short i = 0; i < m_descriptorCount; ++i)
        WriteDescriptorControl(i, control);
    std::uint32_t ringControl = RING_CONTROL_VALID.Set(0, 1);
    ringControl = RING_CONTROL_RAW.Set(ringControl, m_pathMode == RAW_MODE);
    ringControl = RING_CONTROL_E2E.Set(ringControl, m_e2eFlowControl);
    m_hostInterfaceAccess.writeRegister(m_controlRegister, ringControl, TX_RING_CONTROL_WRITTEN);
}

void TXRingManager::TxRingDisableFlow() { DisableRing(m_controlRegister); }

void TXRingManager::CheckIndexes(Indexes indexes) const
{
    if (indexes.consumer >= m_descriptorCount)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid consumer index (%d)", int(indexes.consumer));
    if (indexes.producer >= m_descriptorCount)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid producer index (%d)", int(indexes.producer));
}

void TXRingManager::CheckLength(BufferedTrafficPair const& piece) const
{
    if (std::uint64_t(piece.m_packetLength) + OffsetOf(piece) > m_bufferSize)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "TX Ring %u: Invalid Packet Length %u", unsigned(m_ringNumber),
                                     piece.m_packetLength);
}

void TXRingManager::WriteDescriptor(unsigned short i, BufferedTrafficPair const& piece)
{
    ReadDescriptor(i, m_descriptor);
    const std::uint64_t address = DescriptorBufferAddress(m_descriptor);
    const std::uint64_t expected = m_buffers[i].second;
    if (address != expected)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "physicalAddress incorrect, TX Ring %u corrupted (0x%llx != 0x%llx)",
                                     unsigned(m_ringNumber), (unsigned long long)address, (unsigned long long)expected);
    common::HALMemcpy_s(m_localBuffer.get(), piece.m_packetBuffer, piece.m_packetLength);
    common::HALMemcpy_s(m_descriptor.data(), piece.m_descriptorBuffer, piece.m_descriptorLength);
    WriteDescriptorControl(i, m_descriptor);
    if (piece.m_packetLength != 0)
        m_kestrelMng.MemCpyUserToKernel(BufferKernelAddress(i, OffsetOf(piece)), m_localBuffer.get(),
                                        piece.m_packetLength);
}

void TXRingManager::WriteProducer(std::uint32_t producer)
{
    m_hostInterfaceAccess.writeRegister(m_indexRegister, RING_INDEX_PRODUCER.Set(0, producer),
                                        RING_INDEX_PRODUCER.Mask());
}

TXRingManager::Completion TXRingManager::WaitForCompletion(std::uint64_t consumerDeadline, Indexes& indexes)
{
    if (!PollUntil(consumerDeadline, [&] {
            indexes = ReadIndexes(m_indexRegister);
            return indexes.consumer == indexes.producer;
        }))
        return Completion::ConsumerTimeout;
    const auto last = static_cast<unsigned short>((indexes.producer + m_descriptorCount - 1) % m_descriptorCount);
    return WaitForDescriptorDone(last, m_latestUsedDescriptor) ? Completion::Done : Completion::DescriptorTimeout;
}

int TXRingManager::TxPacket(PacketRecord& record)
{
    Indexes indexes = ReadIndexes(m_indexRegister);
    Trace(TEST_STATUS_PASS, "Ring %u: TX Packet initial values: cons=%u prod=%u  %s", unsigned(m_ringNumber),
          indexes.consumer, indexes.producer, TraceTime());
    CheckIndexes(indexes);
    if (indexes.consumer != indexes.producer)
        Trace(TEST_STATUS_PASS, "Warning:  Unconsumed descriptor in TX Ring %u.  cons=%u prod=%u",
              unsigned(m_ringNumber), indexes.consumer, indexes.producer);
    if ((indexes.producer + 1) % m_descriptorCount == indexes.consumer) {
        Trace(TEST_STATUS_PASS, "txPacket ring %u full: Packet Not Transmitted  cons=%u prod=%u", unsigned(m_ringNumber),
              indexes.consumer, indexes.producer);
        record.second.m_error = PACKET_ERROR_RING_FULL;
        return 0;
    }
    CheckLength(record.first);
    if (record.first.m_descriptorLength > ring_descriptor::kSize) {
        record.second.m_error = PACKET_ERROR_ILLEGAL_TX_DATA;
        return 0;
    }
    WriteDescriptor(static_cast<unsigned short>(indexes.producer), record.first);
    const std::uint32_t producer = (indexes.producer + 1) % m_descriptorCount;
    WriteProducer(producer);
    Trace(TEST_STATUS_PASS, "Tx Packet Ring %u: Packet to Transmit Written to Descriptor  cons=%u prod=%u",
          unsigned(m_ringNumber), indexes.consumer, producer);
    switch (WaitForCompletion(DeadlineMs(RING_TIMEOUT_SETTING), indexes)) {
    case Completion::ConsumerTimeout:
        Trace(TEST_STATUS_PASS, "Tx Packet Ring %u: timeout(%lu) cons=%u prod=%u", unsigned(m_ringNumber),
              (unsigned long)RING_TIMEOUT_SETTING, indexes.consumer, indexes.producer);
        record.second.m_error = PACKET_ERROR_TIMEOUT;
        return 0;
    case Completion::DescriptorTimeout:
        TraceNotDone("transmit packet in TX", "", indexes);
        record.second.m_error = PACKET_ERROR_TIMEOUT;
        return 0;
    case Completion::Done:
        break;
    }
    Trace(TEST_STATUS_PASS, "Tx Packet Ring %u: Packet Transmitted  cons=%u prod=%u", unsigned(m_ringNumber),
          indexes.consumer, indexes.producer);
    record.second.m_error = PACKET_ERROR_NONE;
    return 1;
}

std::uint32_t TXRingManager::TxFrame(std::vector<PacketRecord>& pieces)
{
    const auto count = static_cast<std::uint32_t>(pieces.size());
    if (count == 0)
        return 0;
    Indexes indexes = ReadIndexes(m_indexRegister);
    const Indexes initial = indexes;
    Trace(TEST_STATUS_PASS, "Ring %u: Tx Frame initial values: cons=%u prod=%u  %s", unsigned(m_ringNumber),
          indexes.consumer, indexes.producer, TraceTime());
    Trace(TEST_STATUS_PASS, "TX Ring %u: Transmitting frame consisting of %u Packets", unsigned(m_ringNumber), count);
    CheckIndexes(indexes);
    const std::uint32_t free = indexes.producer < indexes.consumer
                                   ? indexes.consumer - indexes.producer - 1
                                   : m_descriptorCount - indexes.producer + indexes.consumer - 1;
    if (free < count)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "TX Ring %u: Not enough free descriptors to transmit frame (%u < %u)",
                                     unsigned(m_ringNumber), free, count);

    std::uint32_t written = 0;
    auto i = static_cast<unsigned short>(indexes.producer);
    for (PacketRecord& piece : pieces) {
        CheckLength(piece.first);
        if (piece.first.m_descriptorLength > ring_descriptor::kSize) {
            piece.second.m_error = PACKET_ERROR_ILLEGAL_TX_DATA;
            break;
        }
        WriteDescriptor(i, piece.first);
        i = static_cast<unsigned short>((i + 1) % m_descriptorCount);
        ++written;
    }
    // Nothing written, nothing to send or wait for; the piece keeps its error.
    if (written == 0)
        return 0;
    WriteProducer(i);
    Trace(TEST_STATUS_PASS, "Tx Frame Ring %u: Frame written to descriptors cons=%u prod=%u", unsigned(m_ringNumber),
          initial.consumer, initial.producer);

    EPacketError& firstError = pieces.front().second.m_error;
    switch (WaitForCompletion(DeadlineMs(count * RING_TIMEOUT_SETTING), indexes)) {
    case Completion::ConsumerTimeout: {
        Trace(TEST_STATUS_PASS, "Tx Frame Ring %u: timeout(%lu) cons=%u prod=%u", unsigned(m_ringNumber),
              (unsigned long)RING_TIMEOUT_SETTING, indexes.consumer, indexes.producer);
        firstError = PACKET_ERROR_TIMEOUT;
        const std::uint32_t pending = (indexes.producer + m_descriptorCount - indexes.consumer) % m_descriptorCount;
        return written > pending ? written - pending : 0;
    }
    case Completion::DescriptorTimeout:
        TraceNotDone("transmit frame in TX", "", indexes);
        firstError = PACKET_ERROR_TIMEOUT;
        return 0;
    case Completion::Done:
        break;
    }
    Trace(TEST_STATUS_PASS, "Tx Frame Ring %u: Frame Transmitted, %u Packets sent  cons=%u prod=%u",
          unsigned(m_ringNumber), written, indexes.consumer, indexes.producer);
    firstError = PACKET_ERROR_NONE;
    return written;
}
