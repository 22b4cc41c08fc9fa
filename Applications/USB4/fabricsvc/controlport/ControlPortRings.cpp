// The control port's life cycle, the ring forwarders, descriptor copies,
// host-interface registers and the two resets.
#include "fabricsvc/controlport/USB4ControlPortAccess.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "groundwork/ByteOrder.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"
#include "hostchecks/common/Delays.h"

#include <cstring>

namespace {

constexpr unsigned int kHostInterfaceResetWaitMs = 10;
constexpr unsigned int kHostRouterResetWaitMs = 50;
// Word 2 of a descriptor, the one SetTX/RXDescriptors rewrite.
constexpr unsigned int kControlByte = 4 * ring_descriptor::kControlWord;

// Standard C++ has no arithmetic on void pointers, hence the step through a byte pointer.
void* ControlPortRingsAdvance(void* base, std::size_t bytes) { return static_cast<std::uint8_t*>(base) + bytes; }

} // namespace

// Deletes the traffic pairs but not the vector, which is only emptied. Clearing it drops the
// dangling pointers, so a second call finds nothing to delete.
void ReceivedTrafficVectorCleaner::DoFree() noexcept
{
    if (!m_traffic)
        return;
    for (ITrafficPair const* pair : *m_traffic)
        delete pair;
    m_traffic->clear();
}

USB4ControlPortAccess::USB4ControlPortAccess(HostInterfaceAccess& access, KestrelMng& manager)
    : m_hostInterfaceAccess(access), m_kestrelMng(manager)
{
}

USB4ControlPortAccess::~USB4ControlPortAccess()
{
    // Declared first so that it is destroyed last, after the rings have been let go.
    UserAbortPauseScope pause;
    UnsetControlPortAccessRings();
}

// Takes the ring lists over by move; a ring's number is its index in the list. A null entry stands
// for a ring that was not built. Until this has run, the ring accessors throw.
void USB4ControlPortAccess::SetControlPortAccessRings(std::vector<TXRingManager*> txRings,
                                                      std::vector<RXRingManager*> rxRings)
{
    m_txRings = std::move(txRings);
    m_rxRings = std::move(rxRings);
    m_portAccessInitialized = true;
}

// Forgets the ring managers without deleting them, so their lifetime is someone else's concern.
// Ring access throws again until new lists are set.
void USB4ControlPortAccess::UnsetControlPortAccessRings()
{
    m_txRings.clear();
    m_rxRings.clear();
    // Held packets belong to the rings that go.
    m_ring0Held.clear();
    m_portAccessInitialized = false;
}

void USB4ControlPortAccess::CheckInitialized() const
{
    if (!m_portAccessInitialized)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal failure:  USB4 Port Access not Initialized");
}

// Tests the same flag as CheckInitialized but reports it with a message of its own.
void USB4ControlPortAccess::CheckInitializedForPackets() const
{
    if (!m_portAccessInitialized)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal failure:  port access not intialized");
}

namespace {

// Only the rings the host interface reports are built.
template <typename Ring>
Ring& RingAt(std::vector<Ring*> const& rings, unsigned short ring, char const* kind)
{
    // An index past the end and a null entry are treated alike, and both end in the throw below.
    Ring* found = ring < rings.size() ? rings[ring] : nullptr;
    if (found == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal failure:  %s Ring %u does not exist", kind,
                                     unsigned(ring));
    return *found;
}

} // namespace

// The ring functions here reach a transmit ring through this accessor, so a bad number or missing
// setup throws before any register or descriptor is touched.
TXRingManager& USB4ControlPortAccess::TxRing(unsigned short ring) const
{
    CheckInitialized();
    return RingAt(m_txRings, ring, "TX");
}

RXRingManager& USB4ControlPortAccess::RxRing(unsigned short ring) const
{
    // Comes before the lookup; otherwise the empty list would be reported as a ring that does not
    // exist.
    CheckInitialized();
    return RingAt(m_rxRings, ring, "RX");
}

// The timeout is a static setting of RingManager, which is why no ring number is taken.
void USB4ControlPortAccess::SetRingTimeout(unsigned long milliseconds) { RingManager::SetTimeout(milliseconds); }

void USB4ControlPortAccess::SetRingDefaultTimeout() { RingManager::SetDefaultTimeout(); }

// Stores the settings in the ring manager first and runs the enable flow last, so that the flow
// starts with the new values.
void USB4ControlPortAccess::SetTXRingControl(unsigned short ring, bool rawMode, bool e2eFlowControl,
                                             bool interruptEnable)
{
    TXRingManager& tx = TxRing(ring);
    tx.SetPathMode(rawMode ? RingManager::RAW_MODE : RingManager::FRAME_MODE);
    tx.SetE2EFlowControl(e2eFlowControl);
    tx.SetInterruptEnable(interruptEnable);
    tx.TxRingEnableFlow();
}

// Follows the same order as the transmit side, with the end-to-end hop ID and the PDF masks added
// before the ring is enabled.
void USB4ControlPortAccess::SetRXRingControl(unsigned short ring, bool rawMode, bool e2eFlowControl,
                                             unsigned short txE2EHopID, bool interruptEnable,
                                             EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf)
{
    RXRingManager& rx = RxRing(ring);
    rx.SetPathMode(rawMode ? RingManager::RAW_MODE : RingManager::FRAME_MODE);
    rx.SetE2EFlowControl(e2eFlowControl);
    rx.SetTxE2EHopID(txE2EHopID);
    rx.SetInterruptEnable(interruptEnable);
    // Each call adds its PDFs to the masks; bits set before stay.
    const auto bit = [](EUSB4ControlProtocol pdf) { return static_cast<unsigned short>(1u << (pdf & 0x0F)); };
    // An eofPdf of 5 gives bit 0x0020, so a mask of 0x0002 becomes 0x0022. Only the low four bits
    // of a PDF count, which keeps the shift within the 16-bit mask.
    rx.SetPdfMasks(static_cast<unsigned short>(rx.EofPdfMask() | bit(eofPdf)),
                   static_cast<unsigned short>(rx.SofPdfMask() | bit(sofPdf)));
    rx.RxRingEnableFlow();
}

// Changes no settings: the ring starts with whatever its manager already holds.
void USB4ControlPortAccess::EnableTxRing(unsigned short ring) { TxRing(ring).TxRingEnableFlow(); }

void USB4ControlPortAccess::EnableRxRing(unsigned short ring) { RxRing(ring).RxRingEnableFlow(); }

void USB4ControlPortAccess::DisableTxRing(unsigned short ring) { TxRing(ring).TxRingDisableFlow(); }

void USB4ControlPortAccess::DisableRxRing(unsigned short ring) { RxRing(ring).RxRingDisableFlow(); }

// Walks the whole ring and changes four fields of each descriptor's control word. Each pass copies
// the descriptor out, edits the word and copies it back. The arguments apply to every descriptor
// alike.
void USB4ControlPortAccess::RewriteDescriptors(RingManager& ring, bool interruptEnable, bool requestStatus,
                                               EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf)
{
    for (unsigned short i = 0; i < ring.DescriptorCount(); ++i) {
        RingManager::DescriptorBytes bytes{};
        m_kestrelMng.MemCpyKernelToUser(bytes.data(), ring.DescriptorAddress(i), ring_descriptor::kSize);
        // Descriptors are little-endian in memory, so the word is decoded before the fields are
        // set and encoded again afterwards.
        std::uint32_t control = byteorder::GetLe<std::uint32_t>(bytes.data() + kControlByte);
        // Each Set replaces only its own field, so the bits of the control word outside these four
        // fields survive.
        control = ring_descriptor::InterruptEnable.Set(control, interruptEnable);
        control = ring_descriptor::RequestStatus.Set(control, requestStatus);
        control = ring_descriptor::SofPdf.Set(control, sofPdf);
        control = ring_descriptor::EofPdf.Set(control, eofPdf);
        byteorder::PutLe<std::uint32_t>(bytes.data() + kControlByte, control);
        // Only the four control bytes go back. The rest of the descriptor in ring memory is not
        // overwritten with the copy taken above.
        m_kestrelMng.MemCpyUserToKernel(ControlPortRingsAdvance(ring.DescriptorAddress(i), kControlByte), bytes.data() + kControlByte,
                                        4);
    }
}

void USB4ControlPortAccess::SetTXDescriptors(unsigned short ring, bool interruptEnable, bool requestStatus,
                                             EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf)
{
    RewriteDescriptors(TxRing(ring), interruptEnable, requestStatus, eofPdf, sofPdf);
}

void USB4ControlPortAccess::SetRXDescriptors(unsigned short ring, bool interruptEnable, bool requestStatus,
                                             EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf)
{
    RewriteDescriptors(RxRing(ring), interruptEnable, requestStatus, eofPdf, sofPdf);
}

// Counts the descriptors between the manager's last producer index and the one the hardware
// reports now. With 16 descriptors, a last index of 14 and a current index of 2, the result is 2 +
// 16 - 14 = 4. Equal indexes count as 0.
std::uint32_t USB4ControlPortAccess::PendingReceiveDescriptors(unsigned short ring)
{
    RXRingManager& rx = RxRing(ring);
    const std::uint32_t p = hi_regs::RING_INDEX_PRODUCER.Get(m_hostInterfaceAccess.readRegister(rx.IndexRegister()));
    const std::uint32_t q = rx.LastProducerIndex();
    return p >= q ? p - q : p + rx.DescriptorCount() - q;
}

// Packets already taken off the ring may still be held in m_ring0Held, so both places must be
// empty.
bool USB4ControlPortAccess::CheckRing0ReceiveRingEmpty() { return RxRing(0).IsEmpty() && m_ring0Held.empty(); }

std::uint32_t USB4ControlPortAccess::ReadHostInterfaceISR()
{
    return m_hostInterfaceAccess.readRegister(hi_regs::INTERRUPT_STATUS);
}

std::uint32_t USB4ControlPortAccess::GetHostInterfaceCapabilities()
{
    return m_hostInterfaceAccess.readRegister(hi_regs::CAPABILITIES);
}

// Returns the whole register, including the request bit that ResetHostRouter writes.
std::uint32_t USB4ControlPortAccess::GetHostRouterReset()
{
    return m_hostInterfaceAccess.readRegister(hi_regs::HOST_ROUTER_RESET);
}

// Writes the reset request bit and then waits a fixed time; it does not poll for completion. If
// the write throws, the wait still takes place, the failure is printed, and a general abort is
// thrown in its place.
void USB4ControlPortAccess::ResetRegister(std::uint32_t offset, unsigned int waitMs)
{
    try {
        m_hostInterfaceAccess.writeRegister(offset, hi_regs::RESET_REQUEST.Mask(), hi_regs::RESET_REQUEST.Mask());
        delayms(waitMs);
        // Leaves the function on success, so the throw at the end is reached only from the
        // handlers.
        return;
    } catch (std::exception const& failure) {
        delayms(waitMs);
        Usb4Helper()->PrintStdExceptionMessage(failure, TEST_STATUS_ABORT, false);
    } catch (TEST_STATUS status) {
        // TEST_STATUS is thrown as a bare value and would not match the std::exception handler. It
        // carries no message, so an empty one is printed with it.
        delayms(waitMs);
        Usb4Helper()->PrintStdExceptionMessage(status, basic_sv_wrapper<char>(""), false);
    }
    // Both handlers end up here, so callers see one kind of exception whichever way the write
    // failed.
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failure resetting host interface");
}

void USB4ControlPortAccess::ResetHostInterface() { ResetRegister(hi_regs::HOST_INTERFACE_RESET, kHostInterfaceResetWaitMs); }

void USB4ControlPortAccess::ResetHostRouter() { ResetRegister(hi_regs::HOST_ROUTER_RESET, kHostRouterResetWaitMs); }

// Ring 0 needs no special treatment: the function below looks up whichever ring number it is
// given.
void USB4ControlPortAccess::ReadRing0LatestUsedReceiveDescriptor(void* destination)
{
    ReadRingNonZeroLatestUsedReceiveDescriptor(destination, 0);
}

// Copies the descriptor kept by the ring manager, without reading ring memory or the index
// register. The destination must have room for a full descriptor.
void USB4ControlPortAccess::ReadRingNonZeroLatestUsedReceiveDescriptor(void* destination, unsigned short ring)
{
    RingManager::DescriptorBytes const& latest = RxRing(ring).LatestUsedDescriptor();
    std::memcpy(destination, latest.data(), latest.size());
}

// Copies count descriptors from ring memory around the producer index. With latestUsed it starts
// just before the index and goes backwards, newest first; otherwise it starts at the index and
// goes forwards. Each destination must hold ring_descriptor::kSize bytes.
void USB4ControlPortAccess::ReadDescriptorWindow(RingManager& ring, std::uint32_t indexRegister,
                                                 std::vector<void*>* destinations, unsigned short count,
                                                 bool latestUsed, char const* kind)
{
    // Read once, so the whole window is measured from the same position even if the hardware moves
    // on meanwhile.
    const std::uint32_t p = hi_regs::RING_INDEX_PRODUCER.Get(m_hostInterfaceAccess.readRegister(indexRegister));
    const std::uint32_t n = ring.DescriptorCount();
    // A larger count would wrap around and deliver the same descriptor twice.
    if (count > n)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Requested %u %s Descriptors, when only %u %s Descriptors exist in "
                                     "%s Ring %u.",
                                     unsigned(count), kind, n, kind, kind, unsigned(ring.RingNumber()));
    // A null vector counts as empty, so it is accepted only with a count of 0, when the loop never
    // touches it.
    const std::size_t have = destinations != nullptr ? destinations->size() : 0;
    if (have < count)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Vector for %s Descriptor's size (%u) < number of desired "
                                     "descriptors (%u)",
                                     kind, unsigned(have), unsigned(count));
    // Only a count of 0 gets here with an empty ring; returning now avoids the modulo by zero
    // below.
    if (n == 0)
        return;
    // The latest used descriptor is the one before the producer index.
    const std::uint32_t latest = (p + n - 1) % n;
    for (unsigned short k = 0; k < count; ++k) {
        // With 8 descriptors and a producer index of 2, latest is 1: backwards gives 1, 0, 7 and
        // forwards gives 2, 3, 4. Adding n before subtracting k keeps the unsigned value from
        // wrapping below zero.
        const std::uint32_t i = latestUsed ? (latest + n - k) % n : (p + k) % n;
        m_kestrelMng.MemCpyKernelToUser((*destinations)[k], ring.DescriptorAddress(static_cast<unsigned short>(i)),
                                        ring_descriptor::kSize);
    }
}

// Entry 0 of the destinations receives the most recently used descriptor, entry 1 the one before
// it.
void USB4ControlPortAccess::ReadRingLatestUsedTransmitDescriptors(std::vector<void*>* destinations,
                                                                  unsigned short ring, unsigned short count)
{
    TXRingManager& tx = TxRing(ring);
    ReadDescriptorWindow(tx, tx.IndexRegister(), destinations, count, true, "TX");
}

// The ring number is not restricted here, so ring 0 is accepted as well.
void USB4ControlPortAccess::ReadRingNonZeroLatestUsedReceiveDescriptors(std::vector<void*>* destinations,
                                                                        unsigned short ring, unsigned short count)
{
    RXRingManager& rx = RxRing(ring);
    ReadDescriptorWindow(rx, rx.IndexRegister(), destinations, count, true, "RX");
}

// Starts with the descriptor at the producer index itself and continues in ring order.
void USB4ControlPortAccess::ReadRingNextTransmitDescriptors(std::vector<void*>* destinations, unsigned short ring,
                                                            unsigned short count)
{
    TXRingManager& tx = TxRing(ring);
    ReadDescriptorWindow(tx, tx.IndexRegister(), destinations, count, false, "TX");
}

// Looks ahead on the receive ring in the same way, using that ring's own index register.
void USB4ControlPortAccess::ReadRingNextReceiveDescriptors(std::vector<void*>* destinations, unsigned short ring,
                                                           unsigned short count)
{
    RXRingManager& rx = RxRing(ring);
    ReadDescriptorWindow(rx, rx.IndexRegister(), destinations, count, false, "RX");
}
