/*
 * Changes a lane adapter's fields before a disconnect and checks afterwards that they are back at
 * their defaults. LocateFields comes first: it finds the two capability offsets, and the
 * AdapterFields it returns tells the other calls where to read and write. SetNonDefaultValues then
 * does a read, change and write on three dwords, and after the disconnect VerifyDefaults walks a
 * table of fields against what it reads. The tables are constant and the functions keep no state
 * between calls, so the caller must hold on to the AdapterFields and keep the order.
 */
#include "fabrictests/logical/DisconnectFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace disconnect {

namespace {

constexpr std::uint16_t ADP_CS_5 = 5;
constexpr std::uint16_t TMU_ADP_CS_3 = 3;
constexpr std::uint16_t LANE_ADP_CS_1 = 1;
constexpr std::uint32_t kLinkCreditsMask = 0x1FC00000;
// The value 2 already shifted to bit 22, the lowest bit of the mask above; the two must move
// together.
constexpr std::uint32_t kLinkCreditsTwo = 0x00800000;
constexpr std::uint32_t kIdti = 1u << 31;
constexpr std::uint32_t kUdm = 1u << 29;
constexpr std::uint32_t kCl0sEnable = 1u << 10;
constexpr std::uint32_t kCl1Enable = 1u << 11;
constexpr std::uint32_t kCl2Enable = 1u << 12;
constexpr std::uint32_t kClxEnables = kCl0sEnable | kCl1Enable | kCl2Enable;
constexpr std::uint32_t kLaneDisable = 1u << 14;
constexpr std::uint32_t kLaneBonding = 1u << 15;
constexpr std::uint32_t kTargetWidthMask = 0x000003F0;
constexpr std::uint32_t kWidthX1 = 1;

// Dword numbers count from the start of the field's area, not of the configuration space. Keep
// fields of one dword next to each other, since VerifyDefaults reads again whenever the offset
// changes.
constexpr Field kUfpFields[] = {
    {"Link Credits Allocated", Area::Basic, ADP_CS_5, kLinkCreditsMask, 0},
    {"Inter-Domain Time Initiator _IDTI_", Area::Tmu, TMU_ADP_CS_3, kIdti, 0},
    {"CL0s Enable", Area::Lane, LANE_ADP_CS_1, kCl0sEnable, 0},
    {"CL1 Enable", Area::Lane, LANE_ADP_CS_1, kCl1Enable, 0},
    {"CL2 Enable", Area::Lane, LANE_ADP_CS_1, kCl2Enable, 0},
    {"Lane Bonding _LB_", Area::Lane, LANE_ADP_CS_1, kLaneBonding, 0},
};

// Target Link Width is the one entry whose default is not 0: it must read as 1 after ValueOf has
// shifted it down.
constexpr Field kDfpFields[] = {
    {"Link Credits Allocated", Area::Basic, ADP_CS_5, kLinkCreditsMask, 0},
    {"Inter-Domain Time Initiator _IDTI_", Area::Tmu, TMU_ADP_CS_3, kIdti, 0},
    {"EnableUniDirectionalMode _UDM_", Area::Tmu, TMU_ADP_CS_3, kUdm, 0},
    {"CL0s Enable", Area::Lane, LANE_ADP_CS_1, kCl0sEnable, 0},
    {"CL1 Enable", Area::Lane, LANE_ADP_CS_1, kCl1Enable, 0},
    {"CL2 Enable", Area::Lane, LANE_ADP_CS_1, kCl2Enable, 0},
    {"Lane Bonding _LB_", Area::Lane, LANE_ADP_CS_1, kLaneBonding, 0},
    {"Target Link Width", Area::Lane, LANE_ADP_CS_1, kTargetWidthMask, kWidthX1},
};

// Turns a table entry's dword into an offset in the port space. With a lane capability at 60, lane
// dword 1 is 61, while a basic dword such as 5 is used as it is.
std::uint16_t OffsetOf(const AdapterFields& where, Area area, std::uint16_t dword)
{
    switch (area) {
    case Area::Tmu:
        return static_cast<std::uint16_t>(where.tmu + dword);
    case Area::Lane:
        return static_cast<std::uint16_t>(where.lane + dword);
    case Area::Basic:
        break;
    }
    return dword;
}

std::uint32_t ReadDword(const AdapterFields& where, std::uint16_t offset)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(where.route.get(), where.adapter, "PORT", offset, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void WriteDword(const AdapterFields& where, std::uint16_t offset, std::uint32_t value)
{
    EUSB4EventCode code = static_cast<EUSB4EventCode>(0xFF);
    HALWriteDwordToUSB4ConfigSpace(where.route.get(), where.adapter, "PORT", offset, value, false, &code);
}

std::uint16_t CapabilityOrThrow(const CSafeString& route, std::uint8_t adapter, ECapabilityID id, const char* name)
{
    const unsigned char offset = findCapabilityPointer(route.get(), adapter, id);
    // Offset 0 stands for "not found". Without this stop, the capability's dword numbers would be
    // taken as basic ones, and a later write would land in the wrong register.
    if (offset == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No %s capability found on adapter %u of %s.", name,
                                     unsigned(adapter), route.get());
    return offset;
}

// A multi-bit field reads as its value, a single bit as 1 when set.
std::uint32_t ValueOf(const Field& field, std::uint32_t dword)
{
    const std::uint32_t bits = dword & field.mask;
    // The divisor is the lowest set bit of the mask, so dividing shifts the field down to bit 0.
    // For mask 0x3F0 it is 0x10, and bits of 0x20 give 2. A mask must be one unbroken run of bits
    // and never 0, which would divide by zero.
    return bits / (field.mask & (~field.mask + 1));
}

} // namespace

// Both lookups must succeed before anything is returned, so an AdapterFields made here has two
// non-zero offsets and OffsetOf can add to them unchecked.
AdapterFields LocateFields(const CSafeString& route, std::uint8_t adapter)
{
    const std::uint16_t tmu = CapabilityOrThrow(route, adapter, TMU_CAPABILITY, "TMU adapter");
    const std::uint16_t lane = CapabilityOrThrow(route, adapter, LANE_CAPABILITY, "lane adapter");
    return {route, adapter, tmu, lane};
}

// The span points at a table with static lifetime, so callers may keep it.
std::span<const Field> UfpFields()
{
    return kUfpFields;
}

std::span<const Field> DfpFields()
{
    return kDfpFields;
}

// Each dword is read first and only the wanted bits are changed, so its other fields are written
// back as they were read. Each message is logged and announced before its write.
void SetNonDefaultValues(const AdapterFields& where, bool dfp)
{
    const auto announce = [dfp] {
        if (dfp)
            CUIUpdate::DoUpdate(true);
        else
            FlushOutput(true);
    };
    std::uint32_t credits = ReadDword(where, ADP_CS_5);
    // The old credits must be cleared first, as OR alone would mix the values: 5 combined with 2
    // would give 7.
    credits = (credits & ~kLinkCreditsMask) | kLinkCreditsTwo;
    Log().Info("Setting Link Credits Allocated to %u...", (credits & kLinkCreditsMask) >> 22);
    announce();
    WriteDword(where, ADP_CS_5, credits);
    const std::uint16_t tmuOffset = OffsetOf(where, Area::Tmu, TMU_ADP_CS_3);
    const std::uint32_t tmu = ReadDword(where, tmuOffset) | kIdti;
    Log().Info("Setting Inter-Domain Time Initiator to %ub...", 1u);
    announce();
    WriteDword(where, tmuOffset, tmu);
    const std::uint16_t laneOffset = OffsetOf(where, Area::Lane, LANE_ADP_CS_1);
    // The three enables share one dword with Lane Disable, so a single write covers them all.
    std::uint32_t lane = ReadDword(where, laneOffset) | kClxEnables;
    if (dfp) {
        lane &= ~kLaneDisable;
        Log().Info("Setting CL0s Enable to %ub,\nCL1 Enable to %ub,\nCL2 Enable to %ub,\nand Lane Disable to %ub...", 1u,
                   1u, 1u, 0u);
    } else {
        Log().Info("Setting CL0s Enable to %ub,\nCL1 Enable to %ub,\nand CL2 Enable to %ub...", 1u, 1u, 1u);
    }
    announce();
    WriteDword(where, laneOffset, lane);
}

void VerifyDefaults(const AdapterFields& where, std::span<const Field> fields,
                    std::span<const EUSB4_Assertions> requirements, const CFormatInfo& passFormat, bool flushEach)
{
    // One read per dword, as each field of a dword comes from the same value.
    std::uint16_t lastOffset = 0xFFFF;
    // No real offset reaches 0xFFFF, as capability offsets fit in a byte, so the first field
    // always causes a read. The DFP table's eight fields then need three reads: one basic, one TMU
    // and one lane dword.
    std::uint32_t dword = 0;
    for (const Field& field : fields) {
        const std::uint16_t offset = OffsetOf(where, field.area, field.dword);
        if (offset != lastOffset) {
            dword = ReadDword(where, offset);
            lastOffset = offset;
        }
        const std::uint32_t value = ValueOf(field, dword);
        if (value != field.defaultValue) {
            Log().Write(TEST_STATUS_ERROR, "%s is not equal to the default value (Got %u, Expected %u)", field.name, value,
                        field.defaultValue);
            // Every requirement is failed once for each wrong field: two requirements and three
            // wrong fields make six entries. An empty span leaves just the error line.
            for (const EUSB4_Assertions requirement : requirements)
                Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
        } else {
            Log().Info(passFormat, "Verified that %s is equal to the default value (%u)", field.name, field.defaultValue);
        }
        if (flushEach)
            FlushOutput(true);
    }
}

} // namespace disconnect
