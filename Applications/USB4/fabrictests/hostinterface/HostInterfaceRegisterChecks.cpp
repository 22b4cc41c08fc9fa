#include "fabrictests/hostinterface/HostInterfaceRegisterChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

#include <map>
#include <string>

namespace {

using namespace hostinterface;

// Register offsets and strides of the host interface.
constexpr std::uint32_t kCapabilities = 0x39640;
constexpr std::uint32_t kHostInterfaceReset = 0x39858;
constexpr std::uint32_t kInterruptControl = 0x39864;
constexpr std::uint32_t kCl1Enable = 0x39880;
constexpr std::uint32_t kCl2Enable = 0x39884;
constexpr std::uint32_t kHostRouterReset = 0x39898;
constexpr std::uint32_t kTxRingBase = 0x00000;
constexpr std::uint32_t kRxRingBase = 0x08000;
constexpr std::uint32_t kRingStride = 16;
constexpr std::uint32_t kTxRingControl = 0x19800;
constexpr std::uint32_t kRxRingControl = 0x29800;
constexpr std::uint32_t kRingControlStride = 32;
constexpr std::uint32_t kResetBit = 1u << 0;
constexpr std::uint32_t kVersionMask = 0x00FF0000;
constexpr std::uint32_t kVersion2 = 0x40;

// Which ring a register repeats for, and how its lines name it.
enum class RegisterRing : std::uint8_t
{
    None,
    Transmit,
    Receive,
};

std::uint32_t RegisterOffset(std::uint32_t base, std::uint32_t stride, RegisterRing ring, RingID tx, RingID rx)
{
    const std::uint32_t index = ring == RegisterRing::Transmit ? tx.number : ring == RegisterRing::Receive ? rx.number : 0;
    return base + stride * index;
}

std::string RingPrefix(RegisterRing ring, RingID tx, RingID rx)
{
    if (ring == RegisterRing::None)
        return {};
    return CFormattedString(ring == RegisterRing::Transmit ? "Transmit Ring %u: " : "Receive Ring %u: ",
                            unsigned(ring == RegisterRing::Transmit ? tx.number : rx.number))
        .Text();
}

// One reserved field of a register; a register with two fields lists both in one row.
struct ReservedField {
    const char* name;
    std::uint32_t mask;
    unsigned shift;
};
struct ReservedRegister {
    const char* name;
    std::uint32_t base;
    std::uint32_t stride;
    RegisterRing ring;
    // The reset register's pass line ends in a full stop.
    bool fullStop;
    ReservedField fields[2];
};

const ReservedRegister kReservedV1[] = {
    {"Host Interface Capabilities Register", kCapabilities, 0, RegisterRing::None, false, {{"Reserved 11:31", 0xFFFFF800, 11}}},
    {"Host Interface Reset Register", kHostInterfaceReset, 0, RegisterRing::None, true, {{"Reserved 1:31", 0xFFFFFFFE, 1}}},
    {"Transmit Descriptor Ring Size Register", kTxRingBase + 0xC, kRingStride, RegisterRing::Transmit, false,
     {{"Reserved 16:31", 0xFFFF0000, 16}}},
    {"Transmit Descriptor Ring Control Register", kTxRingControl, kRingControlStride, RegisterRing::Transmit, false,
     {{"Reserved 0:27", 0x0FFFFFFF, 0}}},
    {"Receive Descriptor Ring and Buffer Size Register", kRxRingBase + 0xC, kRingStride, RegisterRing::Receive, false,
     {{"Reserved 28:31", 0xF0000000, 28}}},
    {"Receive Descriptor Ring Control Register", kRxRingControl, kRingControlStride, RegisterRing::Receive, false,
     {{"Reserved 0:11", 0x00000FFF, 0}, {"Reserved 23:27", 0x0F800000, 23}}},
};

const ReservedRegister kReservedV2[] = {
    {"Host Interface Capabilities Register", kCapabilities, 0, RegisterRing::None, false,
     {{"Reserved 11:15", 0x0000F800, 11}, {"Reserved 24:31", 0xFF000000, 24}}},
    kReservedV1[1],
    kReservedV1[2],
    kReservedV1[3],
    kReservedV1[4],
    {"Receive Descriptor Ring Control Register", kRxRingControl, kRingControlStride, RegisterRing::Receive, false,
     {{"Reserved 0:11", 0x00000FFF, 0}, {"Reserved 19:27", 0x0FF80000, 19}}},
};

template <std::size_t N>
void VerifyReservedBits(const CFormatInfo& passFormat, RingID tx, RingID rx, const ReservedRegister (&table)[N])
{
    ZelLogger& log = HiLog();
    log.Info("");
    log.Info("Verifying reserved bits in Host Interface Registers...");
    for (const ReservedRegister& reg : table) {
        const std::uint32_t value = HALReadHostInterfaceRegister(RegisterOffset(reg.base, reg.stride, reg.ring, tx, rx));
        const std::string prefix = RingPrefix(reg.ring, tx, rx);
        for (const ReservedField& field : reg.fields) {
            if (field.name == nullptr)
                continue;
            const std::uint32_t bits = (value & field.mask) >> field.shift;
            if (bits != 0)
                log.Write(TEST_STATUS_FAIL, "%s%s:%s field is 0x%x (Expected 0x%x)", prefix.c_str(), reg.name,
                          field.name, bits, 0u);
            else
                log.Write(TEST_STATUS_PASS, passFormat,
                          reg.fullStop ? "%sVerified that %s:%s is 0x%x." : "%sVerified that %s:%s is 0x%x",
                          prefix.c_str(), reg.name, field.name, 0u);
        }
    }
}

// How a default value is printed.
enum class ValueForm : std::uint8_t
{
    Bit,
    Hex,
    Number,
    RingBit, // bit t of a register of one bit per ring
};

struct DefaultField {
    const char* name;
    std::uint32_t base;
    std::uint32_t stride;
    RegisterRing ring;
    std::uint32_t mask; // 0 for a ring bit: the transmit ring's bit
    unsigned shift;
    ValueForm form;
};

const DefaultField kDefaults[] = {
    {"Disable ISR Auto-Clear", kInterruptControl, 0, RegisterRing::None, 1u << 17, 17, ValueForm::Bit},
    {"Host Interface CL1 Enable bits", kCl1Enable, 0, RegisterRing::None, 0, 0, ValueForm::RingBit},
    {"Host Interface CL2 Enable bits", kCl2Enable, 0, RegisterRing::None, 0, 0, ValueForm::RingBit},
    {"E2E Flow Control Enable", kTxRingControl, kRingControlStride, RegisterRing::Transmit, 1u << 28, 28, ValueForm::Bit},
    {"No-snoop flag _NS_", kTxRingControl, kRingControlStride, RegisterRing::Transmit, 1u << 29, 29, ValueForm::Bit},
    {"Raw Mode _RAW_", kTxRingControl, kRingControlStride, RegisterRing::Transmit, 1u << 30, 30, ValueForm::Bit},
    {"Base Address Low", kTxRingBase, kRingStride, RegisterRing::Transmit, 0xFFFFFFFF, 0, ValueForm::Hex},
    {"Base Address High", kTxRingBase + 4, kRingStride, RegisterRing::Transmit, 0xFFFFFFFF, 0, ValueForm::Hex},
    {"Consumer Index", kTxRingBase + 8, kRingStride, RegisterRing::Transmit, 0x0000FFFF, 0, ValueForm::Number},
    {"Producer Index", kTxRingBase + 8, kRingStride, RegisterRing::Transmit, 0xFFFF0000, 16, ValueForm::Number},
    {"Ring Size", kTxRingBase + 0xC, kRingStride, RegisterRing::Transmit, 0x0000FFFF, 0, ValueForm::Number},
    {"E2E Flow Control Enable", kRxRingControl, kRingControlStride, RegisterRing::Receive, 1u << 28, 28, ValueForm::Bit},
    {"No-snoop flag _NS_", kRxRingControl, kRingControlStride, RegisterRing::Receive, 1u << 29, 29, ValueForm::Bit},
    {"Raw Mode _RAW_", kRxRingControl, kRingControlStride, RegisterRing::Receive, 1u << 30, 30, ValueForm::Bit},
    {"Base Address Low", kRxRingBase, kRingStride, RegisterRing::Receive, 0xFFFFFFFF, 0, ValueForm::Hex},
    {"Base Address High", kRxRingBase + 4, kRingStride, RegisterRing::Receive, 0xFFFFFFFF, 0, ValueForm::Hex},
    {"Consumer Index", kRxRingBase + 8, kRingStride, RegisterRing::Receive, 0x0000FFFF, 0, ValueForm::Number},
    {"Producer Index", kRxRingBase + 8, kRingStride, RegisterRing::Receive, 0xFFFF0000, 16, ValueForm::Number},
    {"Ring Size", kRxRingBase + 0xC, kRingStride, RegisterRing::Receive, 0x0000FFFF, 0, ValueForm::Number},
};

void LogDefault(const DefaultField& field, RingID tx, RingID rx, std::uint32_t value)
{
    ZelLogger& log = HiLog();
    const bool good = value == 0;
    if (field.form == ValueForm::RingBit) {
        if (good)
            log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s:Ring %u bit is %ub.", field.name,
                      unsigned(tx.number), 0u);
        else
            log.Write(TEST_STATUS_ERROR, "%s:Ring %u bit is %ub (Expected %ub)", field.name, unsigned(tx.number), value,
                      0u);
    } else {
        const std::string prefix = RingPrefix(field.ring, tx, rx);
        const char* pass = field.form == ValueForm::Bit   ? "%sVerified that %s is %ub."
                           : field.form == ValueForm::Hex ? "%sVerified that %s is %xh."
                                                          : "%sVerified that %s is %u.";
        const char* error = field.form == ValueForm::Bit   ? "%s%s field is %ub (Expected %ub)"
                            : field.form == ValueForm::Hex ? "%s%s field is %xh (Expected %xh)"
                                                           : "%s%s field is %u (Expected %u)";
        if (good)
            log.Write(TEST_STATUS_PASS, GoodCheckFormat(), pass, prefix.c_str(), field.name, 0u);
        else
            log.Write(TEST_STATUS_ERROR, error, prefix.c_str(), field.name, value, 0u);
    }
    if (!good)
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_6_3_1_3_1);
    FlushOutput(true);
}

void VerifyDefaults(RingID tx, RingID rx, bool version2)
{
    ZelLogger& log = HiLog();
    log.Info("");
    log.Info("Verifying Host Interface Default Register fields...");
    FlushOutput(true);
    if (version2) {
        const std::uint32_t version = (HALReadHostInterfaceRegister(kCapabilities) & kVersionMask) >> 16;
        if (version != kVersion2) {
            log.Write(TEST_STATUS_ERROR, "%s field is %02Xh (Expected %02Xh)", "Host Interface Version", version,
                      kVersion2);
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_6_3_1_1_1);
        } else {
            log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %s is %02Xh.", "Host Interface Version",
                      kVersion2);
        }
        FlushOutput(true);
    }
    // Fields of one register come from one read.
    std::map<std::uint32_t, std::uint32_t> read;
    RegisterRing previous = RegisterRing::None;
    for (const DefaultField& field : kDefaults) {
        if (field.ring != previous)
            log.Info("");
        previous = field.ring;
        const std::uint32_t offset = RegisterOffset(field.base, field.stride, field.ring, tx, rx);
        if (read.find(offset) == read.end())
            read[offset] = HALReadHostInterfaceRegister(offset);
        const std::uint32_t mask = field.form == ValueForm::RingBit ? 1u << tx.number : field.mask;
        const unsigned shift = field.form == ValueForm::RingBit ? tx.number : field.shift;
        LogDefault(field, tx, rx, (read[offset] & mask) >> shift);
    }
}

// The reset forms of the two versions.
struct ResetForm {
    const char* setting;
    std::uint32_t offset;
    unsigned waitMs;
    const char* reading;
    const char* announcing;
    const char* failure;
    const char* pass;
};

constexpr ResetForm kRstReset{
    "Setting the RST bit in the Host Interface Reset Register...",
    kHostInterfaceReset,
    10,
    "Reading the RST bit in the Host Interface Reset Register...",
    "Verifying that the RST bit is 0b...",
    "RST bit in the Host Interface Reset Register is %ub (Expected %ub)",
    "Verified that the RST bit in the Host Interface Reset Register is %ub."};
constexpr ResetForm kHrrReset{
    "Setting the Host Router Reset (HRR) bit in the Host Router Reset Register...",
    kHostRouterReset,
    500,
    "Reading the Host Router Reset bit in the Host Router Reset Register...",
    "Verifying that the Host Router Reset bit is 0b...",
    "Host Router Reset bit in the Host Router Reset Register is %ub (Expected %ub)",
    "Verified that the Host Router Reset bit in the Host Router Reset Register is %ub."};

void Reset(const CFormatInfo& passFormat, bool verify, const ResetForm& form)
{
    ZelLogger& log = HiLog();
    log.Info("");
    log.Info("%s", form.setting);
    FlushOutput(true);
    HALWriteHostInterfaceRegister(form.offset, HALReadHostInterfaceRegister(form.offset) | kResetBit, kResetBit);
    log.Info("Waiting %u ms...", form.waitMs);
    FlushOutput(true);
    HostInterfaceWait(std::chrono::milliseconds(form.waitMs));
    if (verify) {
        log.Info("%s", form.reading);
        FlushOutput(true);
        const std::uint32_t bit = HALReadHostInterfaceRegister(form.offset) & kResetBit;
        log.Info("%s", form.announcing);
        FlushOutput(true);
        if (bit != 0) {
            log.Write(TEST_STATUS_ERROR, form.failure, 1u, 0u);
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_6_3_1_3_2);
        } else {
            log.Write(TEST_STATUS_PASS, passFormat, form.pass, 0u);
        }
        FlushOutput(true);
    }
    const auto eof = static_cast<EUSB4ControlProtocol>(kDataEofPdf);
    const auto sof = static_cast<EUSB4ControlProtocol>(kDataSofPdf);
    HALSetRingControl(RingID{RingID::TRANSMIT, 0}, true, false, 0, false, eof, sof);
    HALSetRingControl(RingID{RingID::RECEIVE, 0}, true, false, 0, false, eof, sof);
}

} // namespace

void resetHostInterfaceByRSTBit(const CFormatInfo& passFormat, bool verify)
{
    Reset(passFormat, verify, kRstReset);
}

void resetHostRouterByHRRBit(const CFormatInfo& passFormat, bool verify)
{
    Reset(passFormat, verify, kHrrReset);
}

void verifyHostInterfaceReservedBitsV1(const CFormatInfo& passFormat, RingID tx, RingID rx)
{
    VerifyReservedBits(passFormat, tx, rx, kReservedV1);
}

void verifyHostInterfaceReservedBitsV2(const CFormatInfo& passFormat, RingID tx, RingID rx)
{
    VerifyReservedBits(passFormat, tx, rx, kReservedV2);
}

void verifyHostInterfaceDefaultsV1(RingID tx, RingID rx)
{
    VerifyDefaults(tx, rx, false);
}

void verifyHostInterfaceDefaultsV2(RingID tx, RingID rx)
{
    VerifyDefaults(tx, rx, true);
}
