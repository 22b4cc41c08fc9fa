#include "fabricsvc/rings/RXRingManager.h"

#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/hostif/USB4Device.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "groundwork/DoThrow.h"

using namespace hi_regs;

namespace {

// Deletes the pairs of a result that does not reach its caller.
struct PairsGuard
{
    std::vector<ITrafficPair const*>* pairs;
    ~PairsGuard()
    {
        if (pairs == nullptr)
            return;
        for (ITrafficPair const* pair : *pairs)
            delete pair;
        pairs->clear();
    }
};

} // namespace

RXRingManager::RXRingManager(unsigned short ringNumber, unsigned short descriptorCount, unsigned short bufferSize,
                             EPathMode pathMode, bool e2eFlowControl, unsigned short txE2EHopID,
                             unsigned short sofPdfMask, unsigned short eofPdfMask, HostInterfaceAccess& access,
                             bool interruptEnable, unsigned char offset, unsigned int kept1, unsigned int kept2,
                             unsigned int kept3, KestrelMng& manager)
    : RingManager(ringNumber, descriptorCount, bufferSize, pathMode, e2eFlowControl, access, manager),
      m_eofPdfMask(eofPdfMask),
      m_sofPdfMask(sofPdfMask),
      m_txE2EHopID(txE2EHopID),
      m_interruptEnable(interruptEnable),
      m_offset(offset),
      m_kept{kept1, kept2, kept3}
{
    // Received data is read from this offset of each buffer, so it must lie inside.
    if (m_offset >= m_bufferSize)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "RX Ring %u: Offset %u does not fit a buffer of %u bytes",
                                     unsigned(ringNumber), unsigned(offset), unsigned(bufferSize));
    const USB4Device record;
    m_baseLowRegister = RingRegister(record, USB4_REGISTER_RX_RING_BASE_LOW, RING_STRIDE);
    m_baseHighRegister = RingRegister(record, USB4_REGISTER_RX_RING_BASE_HIGH, RING_STRIDE);
    m_indexRegister = RingRegister(record, USB4_REGISTER_RX_RING_INDEX, RING_STRIDE);
    m_sizeRegister = RingRegister(record, USB4_REGISTER_RX_RING_SIZE, RING_STRIDE);
    m_controlRegister = RingRegister(record, USB4_REGISTER_RX_RING_CONTROL, RING_CONTROL_STRIDE);
    m_pdfMaskRegister = RingRegister(record, USB4_REGISTER_RX_RING_PDF_MASKS, RING_CONTROL_STRIDE);
    if (m_ringNumber == 0)
        RxRingEnableFlow();
}

RingManager::DescriptorBytes RXRingManager::PostedDescriptor() const
{
    DescriptorBytes posted{};
    std::uint32_t control = 0;
    control = ring_descriptor::InterruptEnable.Set(control, m_interruptEnable);
    control = ring_descriptor::RequestStatus.Set(control, m_requestStatus);
    control = ring_descriptor::Offset.Set(control, m_offset);
    SetDescriptorWord(posted, ring_descriptor::kControlWord, control);
    return posted;
}

void RXRingManager::Rearm(unsigned short i) { WriteDescriptorControl(i, PostedDescriptor()); }

void RXRingManager::RxRingEnableFlow()
{
    m_hostInterfaceAccess.writeRegister(m_controlRegister, 0, ALL_BITS);
    WriteBaseAddress(m_baseLowRegister, m_baseHighRegister);
    m_hostInterfaceAccess.writeRegister(
        m_sizeRegister, RX_RING_SIZE_BUFFER.Set(RING_SIZE_COUNT.Set(0, m_descriptorCount), m_bufferSize),
        RING_SIZE_COUNT.Mask() | RX_RING_SIZE_BUFFER.Mask());
    for (unsigned short i = 0; i < m_descriptorCount; ++i)
        Rearm(i);
    m_hostInterfaceAccess.writeRegister(m_pdfMaskRegister, RX_RING_PDF_EOF.Set(0, m_eofPdfMask), RX_RING_PDF_EOF.Mask());
    m_hostInterfaceAccess.writeRegister(m_pdfMaskRegister, RX_RING_PDF_SOF.Set(0, m_sofPdfMask), RX_RING_PDF_SOF.Mask());
    std::uint32_t control = RING_CONTROL_VALID.Set(0, 1);
    control = RING_CONTROL_RAW.Set(control, m_pathMode == RAW_MODE);
    control = RING_CONTROL_E2E.Set(control, m_e2eFlowControl);
    control = RX_RING_CONTROL_E2E_HOPID.Set(control, m_txE2EHopID);
    m_hostInterfaceAccess.writeRegister(m_controlRegister, control, RX_RING_CONTROL_WRITTEN);
    m_hostInterfaceAccess.writeRegister(m_indexRegister, RING_INDEX_CONSUMER.Set(0, m_descriptorCount - 1u),
                                        RING_INDEX_CONSUMER.Mask());
    m_lastProducerIndex = 0;
}

void RXRingManager::RxRingDisableFlow() { DisableRing(m_controlRegister); }

bool RXRingManager::IsEmpty() { return ReadIndexes(m_indexRegister).producer == m_lastProducerIndex; }

void RXRingManager::CheckIndexes(Indexes indexes, bool single) const
{
    if (indexes.consumer < m_descriptorCount && indexes.producer < m_descriptorCount)
        return;
    if (single)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Ring %u: Producer/Consumer Index greater than size of RX Ring: consumerIndex = "
                                     "%u  producerIndex=%u  RX Ring Size = %u",
                                     unsigned(m_ringNumber), indexes.consumer, indexes.producer,
                                     unsigned(m_descriptorCount));
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "RXPacket consumerIndex=%d (>= %d) producerIndex=%d (>=ringSize)",
                                 int(indexes.consumer), int(m_descriptorCount), int(indexes.producer));
}

bool RXRingManager::TakeEntry(unsigned short i, std::uint32_t& length, bool corruptedNamesRing,
                             std::uint64_t deadline)
{
    if (!WaitForDescriptorDone(i, m_latestUsedDescriptor, deadline))
        return false;
    m_descriptor = m_latestUsedDescriptor;
    const std::uint64_t address = DescriptorBufferAddress(m_descriptor);
    const std::uint64_t expected = m_buffers[i].second;
    if (address != expected) {
        if (corruptedNamesRing)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "physicalAddress incorrect, RX Ring %u corrupted (0x%llx != 0x%llx)",
                                         unsigned(m_ringNumber), (unsigned long long)address,
                                         (unsigned long long)expected);
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "physicalAddress incorrect (0x%llx!=0x%llx)",
                                     (unsigned long long)address, (unsigned long long)expected);
    }
    // The controller's length is not trusted past the buffer.
    length = ring_descriptor::DecodeDataLength(
        ring_descriptor::DataLength.Get(DescriptorWord(m_descriptor, ring_descriptor::kControlWord)));
    length = std::min<std::uint32_t>(length, m_bufferSize - m_offset);
    m_kestrelMng.MemCpyKernelToUser(m_localBuffer.get(), BufferKernelAddress(i, m_offset), length);
    return true;
}

int RXRingManager::RxPacket(PacketRecord& record, std::uint64_t deadline)
{
    const Indexes indexes = ReadIndexes(m_indexRegister);
    Trace(TEST_STATUS_PASS, "Ring %u: RX Packet single start from cons=%u  prod=%u lastprod=%u  %s\n",
          unsigned(m_ringNumber), indexes.consumer, indexes.producer, unsigned(m_lastProducerIndex), TraceTime());
    CheckIndexes(indexes, true);
    std::uint32_t length = 0;
    if (!TakeEntry(m_lastProducerIndex, length, true, deadline)) {
        TraceNotDone("receive packet in RX", "", indexes);
        record.second.m_error = PACKET_ERROR_TIMEOUT;
        return 0;
    }
    Rearm(m_lastProducerIndex);
    const std::uint32_t consumer = (indexes.consumer + 1) % m_descriptorCount;
    m_hostInterfaceAccess.writeRegister(m_indexRegister, RING_INDEX_CONSUMER.Set(0, consumer), RING_INDEX_CONSUMER.Mask());
    m_lastProducerIndex = static_cast<unsigned short>((m_lastProducerIndex + 1) % m_descriptorCount);
    record.first = BufferedTrafficPair{m_localBuffer.get(), length, 0, m_descriptor.data(), ring_descriptor::kSize};
    record.second.m_error = PACKET_ERROR_NONE;
    Trace(TEST_STATUS_PASS,
          "RX ring %u single packet processed.  New consumerIndex= %u (0x%x)  new lastProd= %u (0x%x)\n",
          unsigned(m_ringNumber), consumer, consumer, unsigned(m_lastProducerIndex), unsigned(m_lastProducerIndex));
    if (CAppState::IndexVerbose() && (consumer + 1) % m_descriptorCount != m_lastProducerIndex)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "consumerIndex(%d) + 1 != m_LastSeenProducerIndex(%d)",
                                     int(consumer), int(m_lastProducerIndex));
    return 1;
}

custom_unique_ptr<std::vector<ITrafficPair const*>> RXRingManager::GetReceivedData(bool passive)
{
    auto result = make_custom_unique<std::vector<ITrafficPair const*>>();
    const Indexes indexes = ReadIndexes(m_indexRegister);
    Trace(TEST_STATUS_PASS, "\tRx Ring begin processing %s   cons=%d  prod=%d  lastprod=%d  %s\n",
          passive ? "passive" : "non-passive", int(indexes.consumer), int(indexes.producer), int(m_lastProducerIndex),
          TraceTime());
    if (indexes.consumer == indexes.producer)
        Trace(TEST_STATUS_WARNING, "Warning:  RX ring %u full.  Ring size = %u.\n", unsigned(m_ringNumber),
              unsigned(m_descriptorCount));
    if (indexes.producer == m_lastProducerIndex)
        Trace(TEST_STATUS_WARNING, "Warning:  RX ring %u empty.", unsigned(m_ringNumber));
    CheckIndexes(indexes, false);

    const unsigned short first = m_lastProducerIndex;
    const std::uint32_t pending = indexes.producer >= first ? indexes.producer - first
                                                            : m_descriptorCount - first + indexes.producer;
    if (pending == 0)
        return result;

    PairsGuard guard{result.get()};
    std::uint32_t taken = 0;
    for (; taken < pending; ++taken) {
        const auto i = static_cast<unsigned short>((first + taken) % m_descriptorCount);
        std::uint32_t length = 0;
        if (!TakeEntry(i, length, false, DeadlineMs(RING_TIMEOUT_SETTING))) {
            TraceNotDone("receive all data in RX", ")", indexes);
            break;
        }
        const BufferedTrafficPair buffered{m_localBuffer.get(), length, 0, m_descriptor.data(), ring_descriptor::kSize};
        try {
            std::unique_ptr<ITrafficPair> pair = TrafficGenerator::Generate(RingID{RingID::RECEIVE, m_ringNumber}, buffered);
            if (pair)
                result->push_back(pair.release());
        } catch (ZelRunTimeException const& refused) {
            // One malformed frame must not hold up the ones behind it.
            CAppState::Log()->Write(TEST_STATUS_WARNING, "Warning:  RX Ring %u dropped a received frame: %s",
                                    unsigned(m_ringNumber), refused.what());
        }
        if (!passive) {
            Rearm(i);
            m_lastProducerIndex = static_cast<unsigned short>((m_lastProducerIndex + 1) % m_descriptorCount);
        }
    }

    std::uint32_t consumer = indexes.consumer;
    if (!passive) {
        consumer = (indexes.consumer + taken) % m_descriptorCount;
        m_hostInterfaceAccess.writeRegister(m_indexRegister, RING_INDEX_CONSUMER.Set(0, consumer),
                                            RING_INDEX_CONSUMER.Mask());
        if (CAppState::IndexVerbose() && (consumer + 1) % m_descriptorCount != m_lastProducerIndex)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "consumerIndex(%u) + 1 != m_LastSeenProducerIndex(%u)",
                                         consumer, unsigned(m_lastProducerIndex));
    }
    Trace(TEST_STATUS_PASS, "RX Ring %u packets processed.  New consumerIndex = %u(0x%x)  lastProd=%u(0x%x)\n", taken,
          consumer, consumer, unsigned(m_lastProducerIndex), unsigned(m_lastProducerIndex));
    guard.pairs = nullptr;
    return result;
}
