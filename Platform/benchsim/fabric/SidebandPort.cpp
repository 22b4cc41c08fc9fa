#include "benchsim/fabric/SidebandPort.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/SidebandLinkConfiguration.h"
#include "benchsim/fabric/OperationValues.h"
#include "benchsim/fabric/PortOperations.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandRegisters.h"
#include "benchsim/fabric/SidebandTransaction.h"
#include "benchsim/fabric/TxFfe.h"
#include "benchsim/fabric/Usb4PortRegisters.h"
#include "groundwork/ByteOrder.h"

namespace fabric {

using namespace regs;
using fields::Get;
using fields::Make;

const FaultSwitch kSidebandIndex7Answered{
    "router.sideband.index7_answered",
    "A router's port answers Addressed RT transactions at re-timer indexes no re-timer holds (7 among them) as if "
    "they were its own, and writes there land, so the invalid-index test logs that the port responded and that "
    "its register changed."};
const FaultSwitch kSidebandPendingStuck{
    "router.sideband.pending_stuck",
    "A sideband access at re-timer index 7 never completes: Pending stays set in the mailbox, so the invalid-index "
    "test logs that the router did not clear the Pending bit."};

const FaultSwitch kSidebandLengthWrong{
    "router.sideband.length_wrong",
    "The router under test reports the Length of its ports' sideband accesses with bit 7 set (4 bytes read as 132), "
    "so the sideband read/write test fails its Length checks (8.2.2.4.5)."};
const FaultSwitch kSidebandBlockIgnored{
    "router.sideband.block_ignored",
    "While Block Sideband Port Operations holds, the router under test still takes writes over the link to its ports' "
    "Opcode, Metadata and Data registers, so the block/unblock test finds the write answered without an error "
    "(8.3.1.4.1.1)."};
const FaultSwitch kRetimersNoBroadcast{
    "router.retimers.no_broadcast",
    "The router under test completes Enumerate Retimers at its own port without sending the Broadcast RT "
    "Transaction, so the enumerate re-timers test's script finds none in Part 1."};
const FaultSwitch kRetimersRemoteBroadcast{
    "router.retimers.remote_broadcast",
    "The router under test also sends the Broadcast RT Transaction when Enumerate Retimers reaches its port over "
    "the link, so the enumerate re-timers test's script finds one in Part 2."};
const FaultSwitch kPopCmpltMissing{
    "router.port_operation.pop_cmplt_missing",
    "The version 2 router under test completes the port operations started through its own mailboxes without "
    "POP_CMPLT, so the enumerate re-timers test logs the missing notification (8.3.2.1.8)."};
const FaultSwitch kSidebandWriteLost{
    "router.sideband.write_lost",
    "The router under test's ports complete sideband register writes (Opcode's aside) addressed to them without "
    "storing the data, so the sideband read/write test reads back other data than it wrote to Metadata (8.2.2.4.12)."};
const FaultSwitch kSidebandNoBounce{
    "router.sideband.no_bounce",
    "A TBT3-compatible router's port sends transactions for the cable re-timer targets without the Bounce bit, so "
    "neither cable re-timer answers and the bounce mechanism test fails both parts."};
const FaultSwitch kSidebandReturnBounceIgnored{
    "router.sideband.return_bounce_ignored",
    "A TBT3-compatible router's port sends transactions for the far-end cable re-timer without ReturnBounce, so "
    "that re-timer does not answer and the bounce mechanism test fails its link-partner part."};
const FaultSwitch kSidebandTbt3IdMissing{
    "router.sideband.tbt3_id_missing",
    "A TBT3-compatible router's ports read 0 in sideband register 3, so the SB register space test fails its "
    "register 3 check."};

const FaultSwitch kSidebandUndefinedWriteAccepted{
    "router.sideband.undefined_write_accepted",
    "A port answers a sideband write to an undefined register with success and the length written, so the write "
    "error test logs that it reported success when a failure was expected (4.1.1.3.1.12)."};
const FaultSwitch kSidebandLongWriteAccepted{
    "router.sideband.long_write_accepted",
    "A port takes a sideband write longer than the register: it reports success and stores the register's bytes, so "
    "the write error test's length-mismatch and long-write parts fail (4.1.1.3.1.13, 4.1.1.3.1.15)."};
const FaultSwitch kSidebandReadOnlyWritten{
    "router.sideband.read_only_written",
    "A port carries out a sideband write to a read-only register (Vendor ID among them), so the write error test "
    "logs the successful response (4.1.1.3.1.14) and the changed register (4.1.1.3.3.1)."};
const FaultSwitch kSidebandShortWriteRefused{
    "router.sideband.short_write_refused",
    "A port refuses a sideband write shorter than the register, so the write error test's short-write part logs the "
    "failed response and the unchanged register (4.1.1.3.1.16)."};
const FaultSwitch kSidebandDleNotStripped{
    "router.sideband.dle_not_stripped",
    "A port keeps the DLE before each FEh byte of the sideband requests it receives: a 4-byte write holding FEh "
    "bytes arrives longer than the register and is refused, so the FEh data symbol test logs the write's error "
    "(4.1.1.2.4.4)."};
const FaultSwitch kSidebandAnswerNamesOtherRegister{
    "router.sideband.answer_names_other_register",
    "Ports answer their link partner's sideband transactions with a response that names the register after the one "
    "asked for (its data and result the asked register's), so the scripts of the exerciser's sideband tests (TD "
    "4.028 to 4.030, 4.052), which take a response as a request's only where it names its register, find the "
    "transactions unanswered."};
const FaultSwitch kSidebandFeDoubled{
    "router.sideband.fe_doubled",
    "A port sends each FEh byte of its sideband responses twice besides the DLE, so the data still holds the FEh "
    "bytes doubled after the receiver strips the DLEs and the FEh data symbol test reads another value back "
    "(4.1.1.2.4.3)."};

const FaultSwitch kSidebandNoResponseNotSet{
    "router.sideband.no_response_not_set",
    "A router ends a sideband transaction to its link partner that nobody answered without setting No Response, so "
    "the command timeout test's AT iteration logs that No Response is not 1 (4.1.1.3.2.21)."};

const FaultSwitch kSidebandVendorIdMismatch{
    "router.sideband.vendor_id_mismatch",
    "A router's ports give another Vendor ID in their sideband register than the router's configuration space "
    "holds (its low byte differs), so the lane initialisation test's sideband checks log the mismatch (4.1.1.3.3.8)."};
const FaultSwitch kRetimerIdReservedBytes{
    "router.retimers.id_reserved_bytes",
    "The on-board re-timers of the router under test's ports answer their Vendor ID and Product ID with the reserved "
    "bytes 2 and 3 set, so TD 4.005's re-timer checks find them not 0 (4.1.1.3.3.6)."};
const FaultSwitch kSidebandRegistersKept{
    "router.sideband.registers_kept",
    "A port keeps what software wrote into its sideband registers (Metadata among them) when its link goes down, so "
    "the lane initialisation test run after the write error test finds Metadata not 0 (4.1.1.3.3.6)."};
const FaultSwitch kSidebandLrdTuningNotAnswered{
    "router.sideband.lrd_tuning_not_answered",
    "A version 2 port whose link partner writes its LRD Tuning register does not write the partner's in turn, so the "
    "lane initialisation test's trace checks miss the answering write."};

const FaultSwitch kSidebandLrdTuningAhead{
    "router.sideband.lrd_tuning_ahead",
    "A version 2 port writes its link partner's LRD Tuning register 1 ms before the partner's write of its own "
    "crosses the link, a write that answers nothing yet, and none after it, so the lane initialisation test's trace "
    "checks find no answering write."};

const FaultSwitch kSidebandCrcErrorAnswered{
    "router.sideband.crc_error_answered",
    "A port answers a sideband transaction whose CRC does not match as if it were whole, so the transaction error "
    "and register read error tests' scripts find a response to the exerciser's damaged transaction."};
const FaultSwitch kSidebandReservedValueAnswered{
    "router.sideband.reserved_value_answered",
    "A port answers a sideband transaction that carries a reserved value in a defined field as if the value were "
    "defined, so the reserved values test's script finds a response to it."};
const FaultSwitch kSidebandDefectDropsNext{
    "router.sideband.defect_drops_next",
    "A port that drops a sideband transaction with a defect (a CRC that does not match, a reserved value in a defined "
    "field) drops the next one it receives too, whole as it is, so the transaction error, register read error and "
    "reserved values tests' scripts find the whole transaction unanswered."};
const FaultSwitch kSidebandFeWriteDropped{
    "router.sideband.fe_write_dropped",
    "A port drops a sideband write whose data holds FEh bytes (each sent after its DLE) without answering it, so the "
    "FEh data symbol test's write gets no response and the multiple DLE test's scripts find the write unanswered."};
const FaultSwitch kSidebandFeReadDropped{
    "router.sideband.fe_read_dropped",
    "A port does not answer a sideband read whose data holds FEh bytes (each to be sent after a DLE), so the FEh data "
    "symbol test's read gets no response and the multiple DLE test's scripts find the read unanswered."};

namespace {

constexpr std::uint8_t kIndexNoRetimerHolds = 7;
// How far ahead of the write it answers a port's LRD Tuning write crosses under router.sideband.lrd_tuning_ahead.
constexpr std::chrono::milliseconds kLrdTuningAhead{1};
constexpr std::uint8_t kLengthWrongBit = 0x80;

// The registers that a router blocking sideband port operations keeps from writes over the link.
bool BlockedForWrites(std::uint8_t reg)
{
    return reg == SB_OPCODE || reg == SB_METADATA || reg == SB_DATA;
}
// The faulty Vendor ID: its low byte differs from the configuration space's.
constexpr std::uint32_t kMismatchedVendorBits = 0x01;

std::string PortName(const Adapter& adapter)
{
    return adapter.router().name() + " adapter " + std::to_string(adapter.number());
}

bool IsTarget(std::uint8_t target, SidebandTarget known)
{
    return target == static_cast<std::uint8_t>(known);
}

constexpr SidebandTarget kKnownTargets[] = {SidebandTarget::Router, SidebandTarget::LinkPartner,
                                            SidebandTarget::Retimer, SidebandTarget::NearEndCableRetimer,
                                            SidebandTarget::FarEndCableRetimer};

bool KnownTarget(std::uint8_t target)
{
    return std::any_of(std::begin(kKnownTargets), std::end(kKnownTargets),
                       [&](SidebandTarget known) { return IsTarget(target, known); });
}

// The transaction the mailbox dword asks for; the re-timer index counts only for target Re-timer.
SidebandRecord RequestOf(std::uint32_t mailbox)
{
    SidebandRecord request;
    request.target = static_cast<std::uint8_t>(Get(mailbox, PORT_CS_1_TARGET_MASK));
    if (IsTarget(request.target, SidebandTarget::Retimer))
        request.retimerIndex = static_cast<std::uint8_t>(Get(mailbox, PORT_CS_1_RETIMER_INDEX_MASK));
    request.reg = static_cast<std::uint8_t>(Get(mailbox, PORT_CS_1_ADDRESS_MASK));
    request.length = static_cast<std::uint8_t>(Get(mailbox, PORT_CS_1_LENGTH_MASK));
    request.write = (mailbox & PORT_CS_1_WNR) != 0;
    return request;
}

std::string ReadSilenceArgument(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    if (words.size() != 1 || (words[0] != "On" && words[0] != "Off"))
        return "expects On or Off";
    arguments.push_back(words[0] == "On" ? 1 : 0);
    return {};
}

void SilenceSideband(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    if (SidebandPort* port = scene.exerciser.sideband())
        port->setSilent(arguments.at(0) != 0);
}

const LinkActionKind kSidebandSilent{"SidebandSilent", "<On|Off>", &ReadSilenceArgument, &SilenceSideband};

} // namespace

SidebandPort::SidebandPort(Adapter& adapter)
    : m_Adapter(adapter), m_Self(SidebandEndpoint::Kind::RouterPort, PortName(adapter), adapter.router().spec().vendorId,
                                 adapter.router().productId(), adapter.router().version() >= 2)
{
}

SidebandPort::~SidebandPort() = default;

void SidebandPort::powerOn()
{
    m_Self.powerOn();
    const Router& router = m_Adapter.router();
    if (router.hasVsec6())
        for (const Tbt3SidebandRegister& reg : kTbt3SidebandRegisters) {
            const bool missing = reg.number == SB_TBT3_IDENTIFICATION && router.tbt3Compatible() &&
                                 router.fabric().fault(kSidebandTbt3IdMissing);
            m_Self.holdRegister(reg.number, reg.bytes, missing ? 0 : reg.value);
        }
    if (router.fabric().fault(kSidebandVendorIdMismatch))
        m_Self.setDword(SB_VENDOR_ID, router.spec().vendorId ^ kMismatchedVendorBits);
    for (const auto& retimer : m_Retimers)
        retimer->powerOn();
    for (const auto& retimer : m_CableRetimers)
        if (retimer)
            retimer->powerOn();
    m_BusyUntil.reset();
    m_Stuck = false;
    m_Requested = 0;
}

std::uint32_t SidebandPort::mailbox(std::uint32_t stored, Clock::time_point now) const
{
    const bool busy = m_Stuck || (m_BusyUntil && now < *m_BusyUntil);
    return busy ? m_Requested : stored;
}

void SidebandPort::linkDown()
{
    if (!m_Adapter.router().fabric().fault(kSidebandRegistersKept))
        m_Self.linkDown();
    // The link's re-timers start again with it.
    for (const std::unique_ptr<SidebandEndpoint>& retimer : m_Retimers)
        retimer->linkDown();
    for (const std::unique_ptr<SidebandEndpoint>& retimer : m_CableRetimers)
        if (retimer)
            retimer->linkDown();
}

SidebandPort* SidebandPort::farEnd() const
{
    const Link* link = m_Adapter.link();
    if (!link || !link->connected())
        return nullptr;
    Adapter& far = &link->downstream() == &m_Adapter ? link->upstream() : link->downstream();
    return far.sideband();
}

std::vector<std::unique_ptr<SidebandEndpoint>>& SidebandPort::retimers()
{
    const Link* link = m_Adapter.link();
    if (!m_RetimersMade && link && &link->downstream() == &m_Adapter) {
        m_RetimersMade = true;
        for (unsigned place = 1; place <= link->spec().retimers; ++place)
            m_Retimers.push_back(std::make_unique<SidebandEndpoint>(
                SidebandEndpoint::Kind::Retimer, "re-timer " + std::to_string(place) + " after " + m_Self.name(),
                model::kRetimerVendorId, model::kRetimerProductId + place));
    }
    return m_Retimers;
}

SidebandEndpoint* SidebandPort::retimer(std::uint8_t index)
{
    const Link* link = m_Adapter.link();
    if (!link || !link->connected() || index == 0)
        return nullptr;
    const bool downstream = &link->downstream() == &m_Adapter;
    SidebandPort* holder = downstream ? this : farEnd();
    if (!holder)
        return nullptr;
    auto& all = holder->retimers();
    if (index > all.size())
        return nullptr;
    return (downstream ? all[index - 1u] : all[all.size() - index]).get();
}

SidebandEndpoint* SidebandPort::cableRetimer(const SidebandRecord& request)
{
    const Link* link = m_Adapter.link();
    if (!link || !link->connected() || !link->spec().cable.active() || !request.bounce)
        return nullptr;
    const bool far = IsTarget(request.target, SidebandTarget::FarEndCableRetimer);
    if (far != request.returnBounce)
        return nullptr;
    const bool downstream = &link->downstream() == &m_Adapter;
    SidebandPort* holder = downstream ? this : farEnd();
    if (!holder)
        return nullptr;
    // Place 0 is at the downstream port's end of the cable.
    const std::size_t place = (downstream != far) ? 0 : 1;
    std::unique_ptr<SidebandEndpoint>& retimer = holder->m_CableRetimers[place];
    if (!retimer)
        retimer = std::make_unique<SidebandEndpoint>(
            SidebandEndpoint::Kind::Retimer,
            std::string("cable re-timer at the ") + (place == 0 ? "downstream" : "upstream") + " end after " +
                holder->m_Self.name(),
            model::kRetimerVendorId, model::kCableRetimerProductId + static_cast<std::uint32_t>(place));
    return retimer.get();
}

void SidebandPort::bounceBits(SidebandRecord& request) const
{
    const bool near = IsTarget(request.target, SidebandTarget::NearEndCableRetimer);
    const bool far = IsTarget(request.target, SidebandTarget::FarEndCableRetimer);
    if (!near && !far)
        return;
    const Router& router = m_Adapter.router();
    const auto faulted = [&](const FaultSwitch& fault) { return router.tbt3Compatible() && router.fabric().fault(fault); };
    request.bounce = !faulted(kSidebandNoBounce);
    request.returnBounce = far && request.bounce && !faulted(kSidebandReturnBounceIgnored);
}

SidebandPort::Destination SidebandPort::destination(const SidebandRecord& request)
{
    const std::uint8_t target = request.target;
    const std::uint8_t index = request.retimerIndex;
    Destination to;
    SidebandPort* far = farEnd();
    if (IsTarget(target, SidebandTarget::Router)) {
        to.endpoint = &m_Self;
        to.port = this;
    } else if (IsTarget(target, SidebandTarget::LinkPartner) && far) {
        to.endpoint = &far->m_Self;
        to.overLink = true;
    } else if (IsTarget(target, SidebandTarget::Retimer)) {
        to.endpoint = retimer(index);
        to.overLink = true;
        // Index 0 passes every re-timer to the port at the far end; a port that
        // ignores the index (the fault) also takes those no re-timer holds.
        const bool ignored = index != 0 && !to.endpoint && m_Adapter.router().fabric().fault(kSidebandIndex7Answered);
        if (!to.endpoint && far && (index == 0 || ignored))
            to.endpoint = &far->m_Self;
    } else if (IsTarget(target, SidebandTarget::NearEndCableRetimer) ||
               IsTarget(target, SidebandTarget::FarEndCableRetimer)) {
        to.endpoint = cableRetimer(request);
        to.overLink = true;
    }
    if (far && to.endpoint == &far->m_Self && (far->m_Silent || far->dropsOnReceipt(request)))
        to.endpoint = nullptr;
    if (far && to.endpoint == &far->m_Self) {
        to.port = far;
        to.refusesPortOperations = far->m_Adapter.router().sidebandPortOperationsBlocked();
    }
    return to;
}

bool SidebandPort::dropsOnReceipt(const SidebandRecord& request)
{
    const Fabric& fabric = m_Adapter.router().fabric();
    if (std::exchange(m_DropsNext, false))
        return true;
    // Data that needs a DLE on the wire holds FEh bytes.
    const auto holdsFeh = [](const std::vector<std::uint8_t>& data) { return WithDle(data).size() != data.size(); };
    if (request.write)
        return fabric.fault(kSidebandFeWriteDropped) && holdsFeh(request.data);
    return fabric.fault(kSidebandFeReadDropped) && holdsFeh(m_Self.read(request.reg, request.length));
}

void SidebandPort::log(bool request, const SidebandRecord& record, const std::string& who,
                       std::optional<Clock::time_point> when)
{
    // A port without a link carries its transactions nowhere an analyzer sits.
    const Link* link = m_Adapter.link();
    if (!link)
        return;
    const bool fromDownstreamPort = &link->downstream() == &m_Adapter;
    const Adapter& sender = fromDownstreamPort == request ? link->downstream() : link->upstream();
    link->record(LinkRecordType::Sideband, sender, when.value_or(Bench::now()), record.bytes(), record.describe(who));
}

void SidebandPort::mailboxWritten(ConfigSpace& space, std::uint16_t capability, Clock::time_point now)
{
    const std::uint16_t mailboxAt = capability + PORT_CS_1;
    const std::uint32_t written = space.value(mailboxAt);
    // Writing Pending as 1 starts a transaction, also over one still in progress.
    if ((written & PORT_CS_1_PND) == 0)
        return;
    m_Requested = written & ~(PORT_CS_1_NR | PORT_CS_1_RC);
    m_Stuck = false;
    const std::uint32_t fields = written & ~(PORT_CS_1_PND | PORT_CS_1_NR | PORT_CS_1_RC | PORT_CS_1_LENGTH_MASK);
    SidebandRecord request = RequestOf(written);
    bounceBits(request);
    if (!KnownTarget(request.target) || request.length > kSidebandDataBytes) {
        m_Adapter.router().fabric().note(m_Self.name() + ": sideband access to target " +
                                         std::to_string(request.target) + " of " + std::to_string(request.length) +
                                         " bytes cannot be made");
        space.set(mailboxAt, fields | PORT_CS_1_RC);
        completes(now + model::kSidebandAccessTime);
        return;
    }
    if (request.write) {
        request.data.resize(request.length);
        for (std::size_t i = 0; i < request.length; ++i)
            request.data[i] = static_cast<std::uint8_t>(space.value(capability + PORT_CS_DATA + i / 4) >> (8 * (i % 4)));
    }
    if (!IsTarget(request.target, SidebandTarget::Router))
        log(true, request, m_Self.name());
    else
        m_Adapter.router().fabric().note(request.describe(m_Self.name()));

    if (IsTarget(request.target, SidebandTarget::Retimer) && request.retimerIndex == kIndexNoRetimerHolds &&
        m_Adapter.router().fabric().fault(kSidebandPendingStuck)) {
        m_Stuck = true;
        space.set(mailboxAt, m_Requested);
        m_Adapter.router().fabric().note(m_Self.name() + ": sideband access at re-timer index 7 never completes (fault)");
        return;
    }
    const Destination to = destination(request);
    if (!to.endpoint) {
        const bool unmarked = IsTarget(request.target, SidebandTarget::LinkPartner) &&
                              m_Adapter.router().fabric().fault(kSidebandNoResponseNotSet);
        space.set(mailboxAt, fields | (unmarked ? 0 : PORT_CS_1_NR));
        completes(now + model::kSidebandResponseTimeout);
        return;
    }
    if (request.write && to.refusesPortOperations && BlockedForWrites(request.reg) &&
        !to.port->m_Adapter.router().fabric().faultAt(to.port->m_Adapter.router(), kSidebandBlockIgnored)) {
        SidebandRecord refusal = request;
        refusal.kind = SidebandRecord::Kind::Response;
        refusal.responder = SidebandRecord::Responder::RouterPort;
        refusal.length = 0;
        refusal.failed = true;
        refusal.data.clear();
        log(false, refusal, to.endpoint->name());
        space.set(mailboxAt, fields | PORT_CS_1_RC);
        completes(now + model::kSidebandAccessTime);
        return;
    }
    const SidebandRecord response = answer(request, to, now);
    // A read's bytes go to the mailbox's data dwords.
    for (std::size_t dword = 0; !request.write && 4 * dword < response.data.size(); ++dword) {
        std::uint8_t bytes[4] = {};
        std::copy_n(response.data.begin() + static_cast<std::ptrdiff_t>(4 * dword),
                    std::min<std::size_t>(4, response.data.size() - 4 * dword), bytes);
        space.set(capability + PORT_CS_DATA + dword, byteorder::GetLe<std::uint32_t>(bytes));
    }
    const bool portOperation = request.write && request.reg == SB_OPCODE;
    const bool lengthWrong = m_Adapter.router().fabric().faultAt(m_Adapter.router(), kSidebandLengthWrong);
    const std::uint8_t length = lengthWrong ? std::uint8_t(response.length | kLengthWrongBit) : response.length;
    space.set(mailboxAt, fields | Make(PORT_CS_1_LENGTH_MASK, length) | (response.failed ? PORT_CS_1_RC : 0));
    completes(now + model::kSidebandAccessTime, portOperation);
}

void SidebandPort::sendOverLink(const SidebandRecord& request, Clock::time_point now)
{
    Fabric& fabric = m_Adapter.router().fabric();
    log(true, request, m_Self.name());
    const Destination to = destination(request);
    if (!to.endpoint || !to.overLink) {
        fabric.note(m_Self.name() + ": nobody takes the sideband transaction over the link");
        return;
    }
    // A receiver drops a transaction with a defect, without answering.
    const bool taken = request.defect == SidebandRecord::Defect::None ||
                       (request.defect == SidebandRecord::Defect::BadCrc && fabric.fault(kSidebandCrcErrorAnswered)) ||
                       (request.defect == SidebandRecord::Defect::ReservedValue &&
                        fabric.fault(kSidebandReservedValueAnswered));
    if (!taken) {
        fabric.note(to.endpoint->name() + " drops the sideband transaction" + DefectText(request.defect));
        if (to.port && fabric.fault(kSidebandDefectDropsNext))
            to.port->m_DropsNext = true;
        return;
    }
    SidebandRecord whole = request;
    whole.defect = SidebandRecord::Defect::None;
    answer(whole, to, now);
}

// The destination takes the write or gives the read.
SidebandRecord SidebandPort::answer(const SidebandRecord& request, const Destination& to, Clock::time_point now)
{
    if (to.port) {
        to.endpoint->setValue(SB_LINK_CONFIGURATION, LinkConfigurationOf(to.port->m_Adapter, now));
        to.endpoint->setValue(SB_GEN23_TXFFE, TxFfeOf(to.port->m_Adapter, now));
    } else {
        to.endpoint->setValue(SB_GEN23_TXFFE, RetimerTxFfeOf(m_Adapter, now));
    }
    SidebandRecord response = request;
    response.kind = SidebandRecord::Kind::Response;
    response.responder = to.endpoint->kind() == SidebandEndpoint::Kind::Retimer ? SidebandRecord::Responder::Retimer
                                                                                : SidebandRecord::Responder::RouterPort;
    Fabric& fabric = m_Adapter.router().fabric();
    if (to.port && to.overLink && fabric.fault(kSidebandAnswerNamesOtherRegister))
        ++response.reg;
    const bool writeLost = to.port && request.write && request.reg != SB_OPCODE &&
                           fabric.faultAt(to.port->m_Adapter.router(), kSidebandWriteLost);
    if (writeLost) {
        response.length = request.length;
        response.data.clear();
    } else if (request.write) {
        // The receiver strips the DLE the transmitter put before each FEh byte.
        const std::vector<std::uint8_t> wire = WithDle(request.data);
        const std::vector<std::uint8_t> received = fabric.fault(kSidebandDleNotStripped) ? wire : WithoutDle(wire);
        SidebandWriteFaults faults;
        faults.undefinedAccepted = fabric.fault(kSidebandUndefinedWriteAccepted);
        faults.longAccepted = fabric.fault(kSidebandLongWriteAccepted);
        faults.readOnlyWritten = fabric.fault(kSidebandReadOnlyWritten);
        faults.shortRefused = fabric.fault(kSidebandShortWriteRefused);
        const std::optional<std::size_t> taken = to.endpoint->write(request.reg, received, faults);
        response.failed = !taken;
        response.length = static_cast<std::uint8_t>(taken.value_or(0));
        response.data.clear();
        if (request.reg == SB_OPCODE && taken) {
            const std::uint32_t opcode = to.endpoint->dword(SB_OPCODE);
            RunPortOperation(*to.endpoint, to.overLink && to.refusesPortOperations);
            const bool done = to.port && to.endpoint->dword(SB_OPCODE) == PORT_OP_SUCCESS;
            if (opcode == PORT_OP_ENUMERATE_RETIMERS && done)
                to.port->enumerateRetimers(to.overLink);
            if (opcode == PORT_OP_ROUTER_OFFLINE && done && !to.endpoint->offline())
                fabric.portLeftOffline(to.port->m_Adapter, now);
        }
        if (request.reg == SB_LRD_TUNING && taken && to.overLink && to.port)
            to.port->answerLrdTuning(received);
    } else {
        response.data = to.endpoint->read(request.reg, request.length);
        response.length = static_cast<std::uint8_t>(response.data.size());
        // Bytes 2 and 3 of the identity registers are reserved.
        const bool identity = request.reg == SB_VENDOR_ID || request.reg == SB_PRODUCT_ID;
        if (identity && to.endpoint->kind() == SidebandEndpoint::Kind::Retimer && response.data.size() == 4 &&
            fabric.faultAt(m_Adapter.router(), kRetimerIdReservedBytes))
            std::fill(response.data.begin() + 2, response.data.end(), std::uint8_t{0xA5});
        if (fabric.fault(kSidebandFeDoubled)) {
            response.data = WithDle(response.data);
            response.data.resize(std::min<std::size_t>(response.data.size(), kSidebandDataBytes));
        }
    }
    if (to.overLink)
        log(false, response, to.endpoint->name());
    return response;
}

// Delivered by its own router, the operation makes the port send the Broadcast RT Transaction
// that gives the re-timers their indexes; delivered over the link, it sends none.
void SidebandPort::enumerateRetimers(bool overLink)
{
    Router& router = m_Adapter.router();
    const bool broadcast = overLink ? router.fabric().faultAt(router, kRetimersRemoteBroadcast)
                                    : !router.fabric().faultAt(router, kRetimersNoBroadcast);
    if (!broadcast)
        return;
    const std::uint8_t bytes[] = {kBroadcastRtTransaction};
    if (const Link* link = m_Adapter.link())
        link->record(LinkRecordType::BroadcastRt, m_Adapter, Bench::now(), bytes,
                     std::string(kBroadcastRtEventPrefix) + " from " + m_Self.name());
}

// A version 2 port whose partner wrote its LRD Tuning writes the partner's in turn.
void SidebandPort::answerLrdTuning(const std::vector<std::uint8_t>& tuning)
{
    SidebandPort* partner = farEnd();
    Fabric& fabric = m_Adapter.router().fabric();
    if (!partner || fabric.fault(kSidebandLrdTuningNotAnswered))
        return;
    // Under router.sideband.lrd_tuning_ahead the write crosses before the one it answers.
    const std::optional<Clock::time_point> when =
        fabric.fault(kSidebandLrdTuningAhead) ? std::optional(Bench::now() - kLrdTuningAhead) : std::nullopt;
    SidebandRecord request;
    request.target = static_cast<std::uint8_t>(SidebandTarget::LinkPartner);
    request.reg = SB_LRD_TUNING;
    request.length = static_cast<std::uint8_t>(tuning.size());
    request.write = true;
    request.data = tuning;
    log(true, request, m_Self.name(), when);
    SidebandRecord response = request;
    response.kind = SidebandRecord::Kind::Response;
    response.responder = SidebandRecord::Responder::RouterPort;
    const std::optional<std::size_t> taken = partner->m_Self.write(SB_LRD_TUNING, tuning);
    response.failed = !taken;
    response.length = static_cast<std::uint8_t>(taken.value_or(0));
    response.data.clear();
    log(false, response, partner->m_Self.name(), when);
}

void SidebandPort::completes(Clock::time_point when, bool portOperation)
{
    m_BusyUntil = when;
    Router& router = m_Adapter.router();
    // A router without a valid topology ID has no route to report by.
    if (router.version() < 2 || !router.topologyIdValid())
        return;
    if (portOperation && router.fabric().faultAt(router, kPopCmpltMissing)) {
        router.fabric().note(m_Self.name() + ": port operation completed without POP_CMPLT (fault)");
        return;
    }
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(EventCode::POP_CMPLT);
    fields.eventInfo = m_Adapter.number();
    router.fabric().notify(router, fields, when);
}

} // namespace fabric
