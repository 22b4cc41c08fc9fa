/*
 * Runs sideband register accesses on one USB4 port by filling the mailbox dword of its port
 * capability, setting Pending and waiting for the router to clear it. The constructor finds the
 * capability, and later mailbox and data accesses are relative to that offset. The read overloads
 * share one path: cache the router version, writeToMailbox, pollPendingBit, in strict cases
 * checkMessageResponse, then the data dwords. Writes take the same path with the direction bit
 * set, so their data must be placed with setWriteData first. All steps share the port's one
 * mailbox, so accesses to the same port must not overlap.
 */
#include "fabrictests/core/SBAccess.h"

#include "internal/AdapterCapabilities.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>

namespace {

// Mailbox dword (offset 1 from the capability) and the data dwords after it.
constexpr std::uint16_t kMailbox = 1;
constexpr std::uint16_t kFirstData = 2;

// Mailbox layout: register in bits 7:0, length in 15:8, target in 18:16, re-timer index in 23:20,
// direction in 24, No Response in 25, Result Code in 26 and Pending in 31.
constexpr std::uint32_t SB_ADDRESS_MASK = 0xFF;
constexpr unsigned SB_LENGTH_SHIFT = 8;
constexpr std::uint32_t SB_LENGTH_MASK = 0xFF;
constexpr unsigned SB_TARGET_SHIFT = 16;
constexpr std::uint32_t SB_TARGET_MASK = 0x7;
constexpr unsigned SB_INDEX_SHIFT = 20;
constexpr std::uint32_t SB_INDEX_MASK = 0xF;
constexpr unsigned SB_WNR_SHIFT = 24;
constexpr unsigned SB_NO_RESPONSE_SHIFT = 25;
constexpr unsigned SB_RESULT_CODE_SHIFT = 26;
constexpr std::uint32_t SB_PENDING = 0x80000000;
// Every field software writes, not Pending, the status bits or bit 19.
constexpr std::uint32_t SB_FIELDS_WRITE_MASK = 0x01F7FFFF;

// Two separate limits that add up: on a version 2 router the wait for the completion event comes
// first, and the Pending poll starts its own 500 ms after it, so an access that times out can take
// about a second.
constexpr auto kPendingPoll = std::chrono::milliseconds(500);
constexpr unsigned long kCompletionWaitMs = 500;

// Requirement rows of the table: the Pending bit cleared after an access.
constexpr auto SBACCESS_REQ_PENDING_CLEARED = static_cast<EUSB4_Assertions>(1373);

constexpr const char* kSBAccessSpace = "PORT";

// A row covers the numbers after the previous row's last up to its own, so the rows must stay in
// ascending order.
struct RegisterName
{
    std::uint8_t last;
    const char* name;
};
// Ranges of register numbers, each up to and including `last`.
constexpr RegisterName kRegisterNames[] = {
    {0, "Vendor ID"},
    {1, "Product ID"},
    {2, "Undefined"},
    {3, "TBT3 Mode"},
    {4, "TBT3 Type"},
    {5, "Debug Capability Configuration"},
    {6, "Debug"},
    {7, "LRD Tuning"},
    {8, "Opcode"},
    {9, "Metadata"},
    {10, "Rsvd"},
    {11, "Undefined"},
    {12, "Link Configuration"},
    {13, "Gen 2/3 TxFFE"},
    {14, "Gen 4 TxFFE"},
    {15, "Sideband Channel Version"},
    {17, "Vendor Specific"},
    {18, "Data"},
    {127, "Vendor Specific"},
    {255, "Undefined"},
};

std::uint64_t SBAccessNowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

const char* DirectionText(WnR direction) { return direction == SB_READ ? "Read" : "Write"; }

} // namespace

SBAccess::SBAccess(const RouteString& route, std::uint8_t adapter)
    : m_port(adapter), m_capPtr(0), m_topologyId(route), m_completionNotified(false)
{
    m_capPtr = AdapterCapabilityOffset(route.ToHALFormatString().get(), adapter, USB4_PORT_CAPABILITY);
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "SBAccess: CapPtr = 0x%x\n", unsigned(m_capPtr));
    // An offset of 0 means the lookup found nothing. Kept, it would make the mailbox and data
    // offsets count from the start of the adapter's space, so no object is built without a
    // capability.
    if (m_capPtr == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error: USB4 capability not found");
}

SBAccess::~SBAccess() = default;

std::uint32_t SBAccess::read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                             bool verbose)
{
    if (verbose) {
        const CSafeString regName = getSBRegisterString(reg);
        const CSafeString targetName = getTargetString(target);
        CAppState::Log()->Write(TEST_STATUS_PASS, Normal,
                                "Initiating Sideband %s of %u bytes to register 0x%X (%s) to %s on %s Adapter %u...",
                                DirectionText(direction), unsigned(length), unsigned(reg), regName.get(),
                                targetName.get(), m_topologyId.ToHALFormatString().get(), unsigned(m_port));
    }
    FlushOutput(true);
    // The return value is not needed here; the call fills the cache that pollPendingBit reads once
    // the access is running.
    usb4Version();
    writeToMailbox(reg, length, target, direction, 0);
    if (pollPendingBit(TEST_STATUS_FAIL))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Sideband Access did not complete successfully. Pending bit is still set.");
    // The status bits and the returned length belong to a finished access, so they are checked
    // only after Pending has cleared.
    if (!checkMessageResponse(length, TEST_STATUS_FAIL))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "SB message response failed.");
    return getReadResponse();
}

std::uint32_t SBAccess::read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                             EAllowFail allowFail)
{
    std::uint32_t value = 0;
    // The bool result can be dropped because value already holds either data dword 0 or the
    // marker. A caller that allows failure has to compare the result with SB_ACCESS_FAILED.
    transact(reg, length, target, direction, &value, 0, allowFail, false);
    return value;
}

std::uint32_t SBAccess::read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                             std::uint8_t retimerIndex, EAllowFail allowFail)
{
    std::uint32_t value = 0;
    transact(reg, length, target, direction, &value, retimerIndex, allowFail, true);
    return value;
}

void SBAccess::read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                    std::uint32_t* data, std::uint8_t retimerIndex, EAllowFail allowFail)
{
    std::uint32_t first = 0;
    // The access runs before the data pointer is looked at, so a strict failure is reported ahead
    // of a null buffer.
    const bool done = transact(reg, length, target, direction, &first, retimerIndex, allowFail, true);
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Cannot return sideband register data. Buffer is null pointer.");
    // An allowed time-out writes data[0] whatever the length, so the buffer needs room for at
    // least one dword; a completed access needs (length + 3) / 4 of them.
    if (!done)
        data[0] = SB_ACCESS_FAILED;
    else
        getReadResponse(data, length);
}

std::uint32_t SBAccess::read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                             std::uint8_t* noResponse, std::uint8_t* resultCode, std::uint8_t retimerIndex)
{
    // Passing either pointer makes a time-out tolerated, as the caller then judges the outcome
    // from the bits it asked for.
    const bool strict = noResponse == nullptr && resultCode == nullptr;
    logInitiating(reg, length, target, direction, retimerIndex, true);
    FlushOutput(true);
    usb4Version();
    writeToMailbox(reg, length, target, direction, retimerIndex);
    const bool stillPending = pollPendingBit(strict ? TEST_STATUS_FAIL : TEST_STATUS_PASS);
    if (stillPending && strict)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Sideband Access did not complete successfully. Pending bit is still set.");
    if (stillPending) {
        CAppState::Log()->Write(TEST_STATUS_ERROR,
                                "Router at Topology ID %s did not clear the Pending bit within %ums for port %u.",
                                m_topologyId.ToHALFormatString().get(), unsigned(kPendingPoll.count()),
                                unsigned(m_port));
        // A tolerated time-out does not throw, but it is still recorded as a failed requirement.
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, SBACCESS_REQ_PENDING_CLEARED);
    }
    // Both getters read the mailbox afresh and also run after a time-out, so the bits then show
    // the mailbox as it stood with Pending still set.
    if (noResponse != nullptr)
        *noResponse = getNoResponse();
    if (resultCode != nullptr)
        *resultCode = getResultCode();
    return stillPending ? SB_ACCESS_FAILED : getReadResponse();
}

// ALLOW_FAIL_NONE throws on a time-out and on a bad response. Every other value turns a time-out
// into false plus the marker and skips the response check, so an access that completes with the No
// Response bit set still returns true with whatever data dword 0 holds.
bool SBAccess::transact(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                        std::uint32_t* markerOut, std::uint8_t retimerIndex, EAllowFail allowFail, bool withIndex)
{
    logInitiating(reg, length, target, direction, retimerIndex, withIndex);
    FlushOutput(true);
    usb4Version();
    writeToMailbox(reg, length, target, direction, retimerIndex);
    // Only ALLOW_FAIL_TIMEOUT logs the time-out with a passing status; any other allowed value
    // still logs it as FAIL, though nothing is thrown.
    const TEST_STATUS pollStatus = allowFail == ALLOW_FAIL_TIMEOUT ? TEST_STATUS_PASS : TEST_STATUS_FAIL;
    if (pollPendingBit(pollStatus)) {
        if (allowFail == ALLOW_FAIL_NONE)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Sideband Access did not complete successfully. Pending bit is still set.");
        if (markerOut != nullptr)
            *markerOut = SB_ACCESS_FAILED;
        return false;
    }
    if (allowFail == ALLOW_FAIL_NONE && !checkMessageResponse(length, TEST_STATUS_FAIL))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "SB message response failed.");
    if (markerOut != nullptr)
        *markerOut = getReadResponse();
    return true;
}

void SBAccess::logInitiating(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                             std::uint8_t retimerIndex, bool withIndex)
{
    const CSafeString regName = getSBRegisterString(reg);
    // Throws for an unknown target, which ends the access here, before the mailbox has been
    // touched.
    const CSafeString targetName = getTargetString(target);
    const CSafeString route = m_topologyId.ToHALFormatString();
    ZelLogger* log = CAppState::Log();
    if (withIndex)
        log->Write(TEST_STATUS_PASS, Normal,
                   "Initiating Sideband %s of %u bytes to register 0x%X (%s) to %s Index %u on %s Adapter %u...",
                   DirectionText(direction), unsigned(length), unsigned(reg), regName.get(), targetName.get(),
                   unsigned(retimerIndex), route.get(), unsigned(m_port));
    else
        log->Write(TEST_STATUS_PASS, Normal,
                   "Initiating Sideband %s of %u bytes to register 0x%X (%s) to %s on %s Adapter %u...",
                   DirectionText(direction), unsigned(length), unsigned(reg), regName.get(), targetName.get(),
                   route.get(), unsigned(m_port));
}

// Starts an access and returns without waiting for it; pollPendingBit has to follow before the
// status bits or data dwords mean anything.
void SBAccess::writeToMailbox(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                              std::uint8_t retimerIndex)
{
    const std::uint32_t targetBits = target & SB_TARGET_MASK;
    // Writing 4 bytes to register 0x0C with target bits 2 and index 0 gives 0x0C + 0x0400 +
    // 0x00020000 + 0x01000000 = 0x0102040C.
    std::uint32_t mailbox = (reg & SB_ADDRESS_MASK) | ((length & SB_LENGTH_MASK) << SB_LENGTH_SHIFT) |
                            (targetBits << SB_TARGET_SHIFT) | (std::uint32_t(direction & 1u) << SB_WNR_SHIFT);
    // For other targets the index is ignored and its field is written as 0, because the write mask
    // covers bits 23:20 either way. That clears an index left by an earlier access.
    if (targetBits == PORT_CAP_TARGET_RETIMER)
        mailbox |= (retimerIndex & SB_INDEX_MASK) << SB_INDEX_SHIFT;

    // Held in a local so that the pointer from get() stays valid through all the log and HAL calls
    // below.
    const CSafeString route = m_topologyId.ToHALFormatString();
    ZelLogger* log = CAppState::Log();
    log->Write(TEST_STATUS_PASS, Verbose, "SB write to %s  port %u\n", route.get(), unsigned(m_port));
    log->Write(TEST_STATUS_PASS, Verbose,
               "Address: 0x%08X, Length: 0x%08X, Target: 0x%08X, WnR: 0x%08X, Retimer Index: 0x%x",
               mailbox & SB_ADDRESS_MASK, (mailbox >> SB_LENGTH_SHIFT) & SB_LENGTH_MASK,
               (mailbox >> SB_TARGET_SHIFT) & SB_TARGET_MASK, (mailbox >> SB_WNR_SHIFT) & 1u,
               (mailbox >> SB_INDEX_SHIFT) & SB_INDEX_MASK);
    log->Write(TEST_STATUS_PASS, Verbose, "[RUTConnectedPort=%d  USB4CapabilityPointer=0x%x(%d)]\n", int(m_port),
               unsigned(m_capPtr), int(m_capPtr));
    // Pending is outside this mask, so the fields are in place before the access starts. The
    // second write has only Pending in its mask and leaves them alone; setting Pending first would
    // start an access with the old fields.
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.get(), m_port, kSBAccessSpace, m_capPtr + kMailbox, mailbox,
                                           SB_FIELDS_WRITE_MASK, false);
    log->Write(TEST_STATUS_PASS, Verbose, "Set pending bit to 1...");
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.get(), m_port, kSBAccessSpace, m_capPtr + kMailbox, mailbox | SB_PENDING,
                                           SB_PENDING, false);
}

bool SBAccess::pollPendingBit(TEST_STATUS status)
{
    const CSafeString route = m_topologyId.ToHALFormatString();
    // A version 2 router announces completion with an event, which is awaited and acknowledged
    // before polling. It only sets m_completionNotified: a missing event, or one for another port,
    // does not fail the access, since the Pending bit alone decides the result.
    if (usb4Version() == 2) {
        m_completionNotified = false;
        unsigned char eventInfo = 0;
        const EUSB4EventCode code = HALReadErrorPacket(POP_CMPLT, kCompletionWaitMs, nullptr, nullptr, &eventInfo,
                                                       nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS);
        m_completionNotified = code == POP_CMPLT && eventInfo == m_port;
    }

    const std::uint64_t deadline = SBAccessNowMs() + kPendingPoll.count();
    bool pending = true;
    for (;;) {
        // The time is taken before the read, so the loop gives up only after a read that began
        // past the deadline. With a deadline of 1500, a pass begun at 1500 goes round again and
        // one begun at 1501 is the last. A thread that was held up therefore still notices a bit
        // that cleared in the meantime.
        const std::uint64_t passStart = SBAccessNowMs();
        pending = (readSBConfigSpace(kMailbox) & SB_PENDING) != 0;
        if (!pending || deadline < passStart)
            break;
    }
    ZelLogger* log = CAppState::Log();
    log->Write(TEST_STATUS_PASS, Verbose, "Pending bit is %d", pending ? 1 : 0);
    if (pending)
        log->Write(status,
                   "Pending bit did not change to 0 until polling time out (%ums) for port %u, Topology ID %s . "
                   "Skipping response verification.",
                   unsigned(kPendingPoll.count()), unsigned(m_port), route.get());
    return pending;
}

bool SBAccess::checkMessageResponse(std::uint8_t expectedLength, TEST_STATUS status)
{
    // One snapshot serves all three checks, and their order decides which failure is logged: with
    // both status bits set only the unsuccessful access is reported, and the length is compared
    // only when both are clear.
    const std::uint32_t mailbox = readSBConfigSpace(kMailbox);
    const CSafeString route = m_topologyId.ToHALFormatString();
    ZelLogger* log = CAppState::Log();
    if ((mailbox >> SB_RESULT_CODE_SHIFT) & 1u) {
        log->Write(status, "Result Code in Topology %s Adapter %u indicates Unsuccessful Access (%ub)", route.get(),
                   unsigned(m_port), 1u);
        return false;
    }
    if ((mailbox >> SB_NO_RESPONSE_SHIFT) & 1u) {
        log->Write(status, "Topology %s Adapter %u indicates No Sideband Response (%ub)", route.get(),
                   unsigned(m_port), 1u);
        return false;
    }
    // After completion this field is taken as the number of bytes returned. Any difference fails,
    // longer as well as shorter: 2 or 8 returned for an expected 4 both give false.
    const unsigned returned = (mailbox >> SB_LENGTH_SHIFT) & SB_LENGTH_MASK;
    if (returned == expectedLength)
        return true;
    log->Write(status,
               "Returned Sideband Length in Topology %s Adapter %u is not as expected (Got %u bytes for a %u byte "
               "transaction)",
               route.get(), unsigned(m_port), returned, unsigned(expectedLength));
    return false;
}

std::uint8_t SBAccess::getResultCode() { return (readSBConfigSpace(kMailbox) >> SB_RESULT_CODE_SHIFT) & 1u; }

std::uint8_t SBAccess::getNoResponse() { return (readSBConfigSpace(kMailbox) >> SB_NO_RESPONSE_SHIFT) & 1u; }

std::uint8_t SBAccess::getLength() { return (readSBConfigSpace(kMailbox) >> SB_LENGTH_SHIFT) & SB_LENGTH_MASK; }

std::uint32_t SBAccess::getReadResponse() { return readSBConfigSpace(kFirstData); }

void SBAccess::getReadResponse(std::uint32_t* out, std::uint8_t length)
{
    // Rounds up to whole dwords: 4 bytes take 1, 5 take 2 and 0 takes none, leaving out untouched.
    // The sum is computed as unsigned int, so a length of 255 gives 64 and does not wrap.
    const unsigned dwords = (length + 3u) / 4u;
    for (unsigned k = 0; k < dwords; ++k)
        out[k] = readSBConfigSpace(static_cast<std::uint16_t>(kFirstData + k));
}

// Places one dword of data for a write and must run before the writeToMailbox that sends it. The
// index counts dwords, not bytes: index 1 lands at m_capPtr + 3 and carries bytes 4 to 7. The
// caller keeps it within the data dwords.
void SBAccess::setWriteData(std::uint32_t value, std::uint32_t mask, std::uint8_t index)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(m_topologyId.ToHALFormatString().get(), m_port, kSBAccessSpace,
                                           m_capPtr + kFirstData + index, value, mask, false);
}

// Nothing is cached here: each call is a new HAL read, so two getters called in a row may see
// different mailbox contents while an access is running.
std::uint32_t SBAccess::readSBConfigSpace(std::uint16_t offset)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(m_topologyId.ToHALFormatString().get(), m_port, kSBAccessSpace, m_capPtr + offset,
                                           &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

std::uint32_t SBAccess::usb4Version()
{
    // 0 stands for not asked yet. The answer is kept for the life of the object, so a different
    // router appearing at the same route needs a new SBAccess.
    if (m_usb4Version == 0)
        m_usb4Version = static_cast<std::uint32_t>(ConnectionManager::getUSB4Version(m_topologyId.ToHALFormatString()));
    return m_usb4Version;
}

const RouteString& SBAccess::getTopologyId() const { return m_topologyId; }

CSafeString SBAccess::getTargetString(USB4_PORT_CAP_TARGET target)
{
    switch (target) {
    case PORT_CAP_TARGET_ROUTER:
        return "Router";
    case PORT_CAP_TARGET_LINK_PARTNER:
        return "Link Partner";
    case PORT_CAP_TARGET_RETIMER:
        return "Re-timer";
    case PORT_CAP_TARGET_NEAR_END_CABLE_RETIMER:
        return "Near-end Cable Re-timer";
    case PORT_CAP_TARGET_FAR_END_CABLE_RETIMER:
        return "Far-end Cable Re-timer";
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Invalid USB4 Port Capability Target: 0x%x",
                                 "getTargetString", unsigned(target));
}

CSafeString SBAccess::getSBRegisterString(std::uint8_t reg)
{
    // The first row whose last is not below reg wins: 16 is past the row ending at 15 and takes
    // the one ending at 17, and 100 takes the one ending at 127. The final row ends at 255, so
    // every std::uint8_t value finds a name.
    for (const RegisterName& range : kRegisterNames)
        if (reg <= range.last)
            return range.name;
    return "Undefined";
}
