#pragma once
// Drives one ring pair of a bench's host interface as the control port does:
// descriptor arrays and data buffers in the driver's DMA memory, descriptors
// written there, registers written and read through the register window.
// Written from the ring definitions for the tests of the ring engines and the
// fabric; it is no copy of the system's rings.

#include <cstdint>
#include <span>
#include <vector>

#include "benchsim/hostif/DmaStore.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/RingDescriptorFormat.h"

struct RingSetup {
    std::uint32_t ring = 0;
    std::uint32_t count = 8;
    std::uint32_t bufferSize = 256;
    bool raw = true;            // receive ring mode
    bool txRaw = true;          // transmit ring mode
    bool e2e = false;           // E2E flow control on both rings
    std::uint16_t e2eHopId = 0; // the transmit ring the receive ring credits
    std::uint16_t sofMask = 0;  // receive PDF masks, for frame mode
    std::uint16_t eofMask = 0;
    std::uint8_t offset = 0;    // receive data offset posted in each descriptor
};

class RingClient
{
public:
    RingClient(HostInterface& hostInterface, const RingSetup& setup = {});

    // Programs both rings (valid, raw as set up) and posts every receive descriptor.
    void enable();
    void disableRx();
    void disableTx();

    // Writes the next transmit descriptor and advances the producer index;
    // `control` holds the flags besides length and PDFs.
    void transmit(std::span<const std::uint8_t> bytes, std::uint8_t sofPdf, std::uint8_t eofPdf,
                  std::uint32_t control = hostif::DESC_REQUEST_STATUS);
    // Writes `count` descriptors at once and then the producer index.
    void transmitMany(const std::vector<std::vector<std::uint8_t>>& frames, std::uint8_t pdf);
    hostif::RingDescriptor txDescriptor(std::uint32_t index);

    struct Received {
        std::vector<std::uint8_t> bytes;
        hostif::RingDescriptor descriptor;
    };
    // Takes what the controller filled since the last call, re-arms those
    // descriptors and moves the consumer index one behind.
    std::vector<Received> receive();
    hostif::RingDescriptor rxDescriptor(std::uint32_t index);

    std::uint32_t txIndex();
    std::uint32_t rxIndex();
    std::uint32_t nextTx() const noexcept { return m_TxNext; }
    const RingSetup& setup() const noexcept { return m_Setup; }

private:
    struct Ring {
        hostif::DmaStore::Block descriptors;
        std::vector<hostif::DmaStore::Block> buffers;
    };
    Ring allocate(std::uint32_t bufferSize);
    void writeDescriptor(const Ring& ring, std::uint32_t index, const hostif::RingDescriptor& descriptor);
    hostif::RingDescriptor readDescriptor(const Ring& ring, std::uint32_t index);
    void post(std::uint32_t index);
    std::uint32_t reg(std::uint32_t base, std::uint32_t stride, std::uint32_t offset) const;

    HostInterface& m_Hi;
    RingSetup m_Setup;
    Ring m_Tx;
    Ring m_Rx;
    std::uint32_t m_TxNext = 0;
    std::uint32_t m_RxNext = 0; // the next entry to take
};
