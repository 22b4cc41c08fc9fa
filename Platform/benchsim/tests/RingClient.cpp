#include "RingClient.h"

#include <stdexcept>

#include "benchsim/RegisterFields.h"

using namespace hostif;

namespace {

void Check(int error, const char* what)
{
    if (error != 0)
        throw std::runtime_error(std::string("ring client: ") + what + " failed");
}

} // namespace

RingClient::RingClient(HostInterface& hostInterface, const RingSetup& setup)
    : m_Hi(hostInterface), m_Setup(setup), m_Tx(allocate(4096)), m_Rx(allocate(setup.bufferSize))
{
}

RingClient::Ring RingClient::allocate(std::uint32_t bufferSize)
{
    Ring ring;
    Check(m_Hi.dma().allocate(kDescriptorSize * m_Setup.count, ring.descriptors), "descriptor allocation");
    for (std::uint32_t i = 0; i < m_Setup.count; ++i) {
        DmaStore::Block buffer;
        Check(m_Hi.dma().allocate(bufferSize, buffer), "buffer allocation");
        ring.buffers.push_back(buffer);
        RingDescriptor descriptor;
        descriptor.address = buffer.physical;
        writeDescriptor(ring, i, descriptor);
    }
    return ring;
}

std::uint32_t RingClient::reg(std::uint32_t base, std::uint32_t stride, std::uint32_t offset) const
{
    return base + stride * m_Setup.ring + offset;
}

void RingClient::writeDescriptor(const Ring& ring, std::uint32_t index, const RingDescriptor& descriptor)
{
    std::uint8_t bytes[kDescriptorSize];
    descriptor.to(bytes);
    Check(m_Hi.dma().copyIn(ring.descriptors.kernel + kDescriptorSize * index, bytes, kDescriptorSize),
          "descriptor write");
}

RingDescriptor RingClient::readDescriptor(const Ring& ring, std::uint32_t index)
{
    std::uint8_t bytes[kDescriptorSize];
    Check(m_Hi.copyOut(ring.descriptors.kernel + kDescriptorSize * index, bytes, kDescriptorSize), "descriptor read");
    return RingDescriptor::From(bytes);
}

void RingClient::post(std::uint32_t index)
{
    RingDescriptor descriptor;
    descriptor.address = m_Rx.buffers[index].physical;
    descriptor.control = DESC_REQUEST_STATUS | fields::Make(DESC_OFFSET_MASK, m_Setup.offset);
    writeDescriptor(m_Rx, index, descriptor);
}

void RingClient::enable()
{
    // Transmit ring.
    m_Hi.writeRegister(reg(TX_RING_CONTROL, RING_CONTROL_STRIDE, 0), 0);
    m_Hi.writeRegister(reg(TX_RING_BASE, RING_STRIDE, RING_BASE_LOW), static_cast<std::uint32_t>(m_Tx.descriptors.physical));
    m_Hi.writeRegister(reg(TX_RING_BASE, RING_STRIDE, RING_BASE_HIGH), static_cast<std::uint32_t>(m_Tx.descriptors.physical >> 32));
    m_Hi.writeRegister(reg(TX_RING_BASE, RING_STRIDE, RING_SIZE), m_Setup.count, RING_SIZE_COUNT_MASK);
    const std::uint32_t e2e = m_Setup.e2e ? RING_CONTROL_E2E : 0;
    m_Hi.writeRegister(reg(TX_RING_CONTROL, RING_CONTROL_STRIDE, 0),
                       RING_CONTROL_VALID | (m_Setup.txRaw ? RING_CONTROL_RAW : 0) | e2e, RING_CONTROL_FLAGS_MASK);
    m_TxNext = 0;
    // Receive ring.
    m_Hi.writeRegister(reg(RX_RING_CONTROL, RING_CONTROL_STRIDE, 0), 0);
    m_Hi.writeRegister(reg(RX_RING_BASE, RING_STRIDE, RING_BASE_LOW), static_cast<std::uint32_t>(m_Rx.descriptors.physical));
    m_Hi.writeRegister(reg(RX_RING_BASE, RING_STRIDE, RING_BASE_HIGH), static_cast<std::uint32_t>(m_Rx.descriptors.physical >> 32));
    m_Hi.writeRegister(reg(RX_RING_BASE, RING_STRIDE, RING_SIZE),
                       m_Setup.count | fields::Make(RX_RING_SIZE_BUFFER_MASK, m_Setup.bufferSize & 0xFFF));
    for (std::uint32_t i = 0; i < m_Setup.count; ++i)
        post(i);
    m_Hi.writeRegister(reg(RX_RING_PDF_MASKS, RING_CONTROL_STRIDE, 0),
                       m_Setup.eofMask | (std::uint32_t(m_Setup.sofMask) << RX_RING_PDF_SOF_SHIFT));
    m_Hi.writeRegister(reg(RX_RING_CONTROL, RING_CONTROL_STRIDE, 0),
                       RING_CONTROL_VALID | (m_Setup.raw ? RING_CONTROL_RAW : 0) | e2e |
                           fields::Make(RX_RING_CONTROL_E2E_HOPID_MASK, m_Setup.e2eHopId),
                       RING_CONTROL_FLAGS_MASK | RX_RING_CONTROL_E2E_HOPID_MASK);
    m_Hi.writeRegister(reg(RX_RING_BASE, RING_STRIDE, RING_INDEX), m_Setup.count - 1, RING_INDEX_CONSUMER_MASK);
    m_RxNext = 0;
}

void RingClient::disableRx()
{
    m_Hi.writeRegister(reg(RX_RING_CONTROL, RING_CONTROL_STRIDE, 0), 0, RING_CONTROL_VALID);
}

void RingClient::disableTx()
{
    m_Hi.writeRegister(reg(TX_RING_CONTROL, RING_CONTROL_STRIDE, 0), 0, RING_CONTROL_VALID);
}

void RingClient::transmit(std::span<const std::uint8_t> bytes, std::uint8_t sofPdf, std::uint8_t eofPdf,
                          std::uint32_t control)
{
    Check(m_Hi.dma().copyIn(m_Tx.buffers[m_TxNext].kernel, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
          "transmit data write");
    RingDescriptor descriptor;
    descriptor.address = m_Tx.buffers[m_TxNext].physical;
    descriptor.control = control | fields::Make(DESC_DATA_LENGTH_MASK, EncodedDataLength(static_cast<std::uint32_t>(bytes.size()))) |
                         fields::Make(DESC_SOF_PDF_MASK, sofPdf) | fields::Make(DESC_EOF_PDF_MASK, eofPdf);
    writeDescriptor(m_Tx, m_TxNext, descriptor);
    m_TxNext = (m_TxNext + 1) % m_Setup.count;
    m_Hi.writeRegister(reg(TX_RING_BASE, RING_STRIDE, RING_INDEX), m_TxNext << RING_INDEX_PRODUCER_SHIFT,
                       RING_INDEX_PRODUCER_MASK);
}

void RingClient::transmitMany(const std::vector<std::vector<std::uint8_t>>& frames, std::uint8_t pdf)
{
    for (const auto& bytes : frames) {
        Check(m_Hi.dma().copyIn(m_Tx.buffers[m_TxNext].kernel, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
              "transmit data write");
        RingDescriptor descriptor;
        descriptor.address = m_Tx.buffers[m_TxNext].physical;
        descriptor.control = DESC_REQUEST_STATUS |
                             fields::Make(DESC_DATA_LENGTH_MASK, EncodedDataLength(static_cast<std::uint32_t>(bytes.size()))) |
                             fields::Make(DESC_EOF_PDF_MASK, pdf);
        writeDescriptor(m_Tx, m_TxNext, descriptor);
        m_TxNext = (m_TxNext + 1) % m_Setup.count;
    }
    m_Hi.writeRegister(reg(TX_RING_BASE, RING_STRIDE, RING_INDEX), m_TxNext << RING_INDEX_PRODUCER_SHIFT,
                       RING_INDEX_PRODUCER_MASK);
}

RingDescriptor RingClient::txDescriptor(std::uint32_t index)
{
    return readDescriptor(m_Tx, index);
}

RingDescriptor RingClient::rxDescriptor(std::uint32_t index)
{
    return readDescriptor(m_Rx, index);
}

std::vector<RingClient::Received> RingClient::receive()
{
    const std::uint32_t producer = fields::Get(rxIndex(), RING_INDEX_PRODUCER_MASK);
    std::vector<Received> taken;
    while (m_RxNext != producer) {
        Received entry;
        entry.descriptor = readDescriptor(m_Rx, m_RxNext);
        if (!entry.descriptor.flag(DESC_DONE))
            break;
        const std::uint32_t length =
            std::min(entry.descriptor.dataLength(), m_Setup.bufferSize - m_Setup.offset);
        entry.bytes.resize(length);
        Check(m_Hi.copyOut(m_Rx.buffers[m_RxNext].kernel + m_Setup.offset, entry.bytes.data(), length), "data read");
        taken.push_back(std::move(entry));
        post(m_RxNext);
        m_RxNext = (m_RxNext + 1) % m_Setup.count;
    }
    const std::uint32_t consumer = (m_RxNext + m_Setup.count - 1) % m_Setup.count;
    m_Hi.writeRegister(reg(RX_RING_BASE, RING_STRIDE, RING_INDEX), consumer, RING_INDEX_CONSUMER_MASK);
    return taken;
}

std::uint32_t RingClient::txIndex()
{
    return m_Hi.readRegister(reg(TX_RING_BASE, RING_STRIDE, RING_INDEX));
}

std::uint32_t RingClient::rxIndex()
{
    return m_Hi.readRegister(reg(RX_RING_BASE, RING_STRIDE, RING_INDEX));
}
