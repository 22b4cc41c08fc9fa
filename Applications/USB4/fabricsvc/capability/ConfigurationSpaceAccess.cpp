/*
 * Follows the linked capability lists of router and adapter configuration spaces, one header dword
 * at a time, and turns each header into a record. Collecting walks append to the list an object
 * owns, which the index, order and print methods then work on, so getCapabilities has to run
 * before they have anything to report. The static searches keep no state and stop at the first
 * match. Both kinds of walk share the same header decoding and the same guard against lists that
 * loop. The remaining functions read adapter types, lane states and sets of registers directly.
 */
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"

#include "capability/internal/CapabilityHeader.h"
#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <vector>

using namespace caps;

namespace {

// Offsets a walk has passed, so a list that leads back into itself ends.
class WalkGuard
{
public:
    // Returns false for an offset already passed or once 256 have been, and the walk then ends as
    // if the list had run out. For a list 0x10, 0x20, 0x10 the third call refuses, leaving two
    // records.
    bool Enter(unsigned offset)
    {
        if (m_Seen.size() >= kMaxCapabilities || std::find(m_Seen.begin(), m_Seen.end(), offset) != m_Seen.end())
            return false;
        m_Seen.push_back(offset);
        return true;
    }

private:
    std::vector<unsigned> m_Seen;
};

// Next pointer and length must both be 0. A vendor-specific header with next 0 and length 8 is a
// short VSEC that simply ends the list.
bool IsExtendedVsecHeader(std::uint32_t header)
{
    return CAP_ID.Get(header) == VENDOR_SPECIFIC_CAPABILITY && CAP_NEXT.Get(header) == 0 &&
           VSEC_LENGTH.Get(header) == 0;
}

// A record as the header gives it; the caller adds what lies beyond the header.
USB4_CAPABILITY FromHeader(unsigned short offset, std::uint32_t header)
{
    // A header of 0x08120540 gives next 0x40 and ID 5. If that ID is the vendor-specific one, it
    // also gives VSEC ID 0x12 and length 8; for other IDs those bits are ignored and the fields
    // keep their defaults.
    USB4_CAPABILITY record;
    record.offset = offset;
    record.capabilityId = static_cast<ECapabilityID>(CAP_ID.Get(header));
    record.nextCapability = static_cast<std::uint16_t>(CAP_NEXT.Get(header));
    if (record.capabilityId == VENDOR_SPECIFIC_CAPABILITY) {
        record.vsecId = static_cast<std::uint8_t>(VSEC_ID.Get(header));
        record.vsecLength = static_cast<std::uint16_t>(VSEC_LENGTH.Get(header));
    }
    return record;
}

// The state is in the dword after the lane capability's header, so this costs a second read. The
// offset must be that of a lane capability.
std::uint8_t LaneState(const char* route, unsigned char adapter, unsigned short offset, bool passive)
{
    return static_cast<std::uint8_t>(
        cmregs::LANE_ADP_CS_1_ADAPTER_STATE.Get(cm::Read(route, adapter, cm::kAdapterSpace, offset + 1, passive)));
}

// A VSEC that ends its list: an extended one brings its own next pointer and length.
void CompleteLastVsec(const char* route, unsigned char adapter, const char* space, std::uint32_t header,
                      USB4_CAPABILITY& record)
{
    // Call this only for a vendor-specific record whose header has next 0. In the extended case a
    // second dword of 0x00200100 gives length 0x20 and next 0x100, an offset the header's 8-bit
    // pointer could not hold.
    if (IsExtendedVsecHeader(header)) {
        const std::uint32_t second = cm::Read(route, adapter, space, record.offset + 1);
        record.vsecLength = static_cast<std::uint16_t>(VSEC_EXT_LENGTH.Get(second));
        record.nextCapability = static_cast<std::uint16_t>(VSEC_EXT_NEXT.Get(second));
        record.vsecHeader = 0;
        record.extendedVsec = true;
    } else {
        record.vsecHeader = VSEC_LENGTH.Get(header);
    }
}

// The noreturn mark lets getCapability end with this call.
[[noreturn]] void ThrowNotFound(const char* route, unsigned char adapter, const char* space, ECapabilityID id)
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to find %s (%d): route %s, cs %s, port %u ",
                                 CUSB4Helper::CapabilityIDStr(id), static_cast<int>(id), route, space,
                                 static_cast<unsigned>(adapter));
}

} // namespace

ConfigurationSpaceAccess::ConfigurationSpaceAccess() : m_Capabilities(std::make_unique<unmovable_vector<USB4_CAPABILITY>>())
{
}

ConfigurationSpaceAccess::~ConfigurationSpaceAccess() = default;

unmovable_vector<USB4_CAPABILITY>& ConfigurationSpaceAccess::getCapabilities(const char* route, unsigned char adapter,
                                                                             const char* space, unsigned short start)
{
    // The guard lasts for one call while the list outlives it, so walking the same start twice
    // records every capability twice. Use a fresh object for a fresh list.
    WalkGuard guard;
    for (unsigned short offset = start; offset != 0 && guard.Enter(offset);) {
        const std::uint32_t header = cm::Read(route, adapter, space, offset);
        USB4_CAPABILITY record = FromHeader(offset, header);
        // Lane and list-ending VSEC records need one more read, since the header alone lacks the
        // adapter state or the extended length and pointer.
        if (record.capabilityId == LANE_CAPABILITY)
            record.adapterState = LaneState(route, adapter, offset, false);
        else if (record.capabilityId == VENDOR_SPECIFIC_CAPABILITY && record.nextCapability == 0)
            CompleteLastVsec(route, adapter, space, header, record);
        m_Capabilities->push_back(record);
        // CompleteLastVsec may have replaced the 0 in nextCapability with the extended pointer, so
        // this has to come after it for the walk to go on past an extended VSEC.
        offset = record.nextCapability;
    }
    // The reference is to the object's own list: later walks add to it, and it is gone once the
    // object is destroyed.
    return *m_Capabilities;
}

std::optional<std::uint32_t> ConfigurationSpaceAccess::getCapabilityIndex(ECapabilityID id) const
{
    // Records lie in walk order, so with several VSECs the index is that of the one met first. An
    // empty list gives nullopt.
    for (std::size_t i = 0; i < m_Capabilities->size(); ++i)
        if ((*m_Capabilities)[i].capabilityId == id)
            return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

std::optional<std::uint32_t> ConfigurationSpaceAccess::getTMUCapabilityIndex() const
{
    return getCapabilityIndex(TMU_CAPABILITY);
}

bool ConfigurationSpaceAccess::verifyVSECCapabilityOrder() const
{
    // Once set, the flag stays set for the rest of the list: short, short, extended returns true,
    // while short, extended, short returns false. An empty list returns true.
    bool extendedSeen = false;
    for (const USB4_CAPABILITY& record : *m_Capabilities) {
        if (record.extendedVsec)
            extendedSeen = true;
        else if (extendedSeen)
            return false;
    }
    return true;
}

void ConfigurationSpaceAccess::printCapabilities(const unmovable_vector<USB4_CAPABILITY>& capabilities) const
{
    ZelLogger& log = cm::Log();
    log.Write(TEST_STATUS_PASS, "\nCapability List:");
    // Numbering starts at 0 in list order, so for the object's own list the printed numbers are
    // the indexes getCapabilityIndex returns.
    unsigned count = 0;
    for (const USB4_CAPABILITY& record : capabilities) {
        log.Write(TEST_STATUS_PASS, "Cap %u:  %s  offset 0x%x", count++, CUSB4Helper::CapabilityIDStr(record.capabilityId),
                  static_cast<unsigned>(record.offset));
        if (record.capabilityId == LANE_CAPABILITY)
            log.Write(TEST_STATUS_PASS, "\tportState = %u", static_cast<unsigned>(record.adapterState));
        else if (record.capabilityId == VENDOR_SPECIFIC_CAPABILITY)
            log.Write(TEST_STATUS_PASS, "\tVSEC_ID = %u  VSECHeader=0x%x", static_cast<unsigned>(record.vsecId),
                      record.vsecHeader);
    }
    log.Write(TEST_STATUS_PASS, "\n");
}

void ConfigurationSpaceAccess::getCapability(const char* route, unsigned char adapter, const char* space,
                                             USB4_CAPABILITY& capability, unsigned short start, ECapabilityID id,
                                             bool passive)
{
    Usb4Helper();
    const bool vsecSought = id == VENDOR_SPECIFIC_CAPABILITY;
    WalkGuard guard;
    for (unsigned short offset = start; offset != 0 && guard.Enter(offset);) {
        const std::uint32_t header = cm::Read(route, adapter, space, offset, passive);
        USB4_CAPABILITY record = FromHeader(offset, header);
        // The first match ends the search, and only then is the extra read made for a lane's state
        // or a list-ending VSEC. A lane capability with next 0 has its state read with passive
        // off, whatever the caller asked for.
        if (record.capabilityId == id) {
            if (vsecSought && record.nextCapability == 0)
                CompleteLastVsec(route, adapter, space, header, record);
            else if (id == LANE_CAPABILITY)
                record.adapterState = LaneState(route, adapter, offset, passive && record.nextCapability != 0);
            // The caller's record is written here alone, so it keeps its old contents when the
            // search throws.
            capability = record;
            return;
        }
        offset = record.nextCapability;
        // An extended VSEC at the end carries the list on (not when a VSEC is what is sought).
        if (offset == 0 && !vsecSought && IsExtendedVsecHeader(header))
            offset = static_cast<unsigned short>(VSEC_EXT_NEXT.Get(cm::Read(route, adapter, space, record.offset + 1)));
    }
    // Reached when the list ran out or the guard refused an offset. A start of 0 comes straight
    // here without a read.
    ThrowNotFound(route, adapter, space, id);
}

int ConfigurationSpaceAccess::getUSB4PortState(unsigned char adapter, const char* route)
{
    using namespace cmregs;
    // The type is checked first because only lane adapters are searched for a lane capability, and
    // -1 lies outside the 0 to 255 range of adapterState.
    if (ADP_CS_2_TYPE.Get(cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_2)) != ADAPTER_TYPE_LANE)
        return -1;
    return cm::AdapterCapability(route, adapter, LANE_CAPABILITY).adapterState;
}

bool ConfigurationSpaceAccess::isPrimaryPort(unsigned char adapter, const char* route, ExerciserDelay delay)
{
    using namespace cmregs;
    const std::uint32_t maxAdapter = ROUTER_CS_1_MAX_ADAPTER.Get(cm::ReadRouter(route, ROUTER_CS_1, false, delay));
    // Lanes come in pairs, so the flag flips at each lane adapter met. With lane adapters 1 to 4,
    // adapter 3 is the third flip and returns true, and adapter 4 returns false.
    bool lane0 = false;
    for (unsigned a = 1; a < maxAdapter; ++a) {
        const cm::CodedRead type = cm::ReadCoded(route, static_cast<unsigned char>(a), cm::kAdapterSpace, ADP_CS_2);
        // A number with no adapter behind it is passed over without flipping the flag, as are
        // other adapter types, so gaps do not upset the pairing.
        if (type.code == ERR_ADDR)
            continue;
        if (!type.ok())
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u: %s",
                                         route, a, static_cast<unsigned>(ADP_CS_2), cm::Description(type.code));
        if (ADP_CS_2_TYPE.Get(type.value) != ADAPTER_TYPE_LANE)
            continue;
        lane0 = !lane0;
        if (a == adapter)
            return lane0;
    }
    // The adapter was not met as a lane adapter, so it is no port's first lane.
    return false;
}

void ConfigurationSpaceAccess::getConfigSpaceBasicData(const char* route, unsigned char adapter, const char* space,
                                                       std::map<unsigned int, unsigned int>& registers)
{
    // The keys say what to read and the values are overwritten in place, so the caller fills the
    // keys beforehand. An empty map reads nothing.
    for (auto& [offset, value] : registers)
        value = cm::Read(route, adapter, space, static_cast<unsigned short>(offset));
}

void ConfigurationSpaceAccess::getConfigSpaceBasicData(const char* route, unsigned char adapter, const char* space,
                                                       std::map<unsigned int, unsigned int>& registers,
                                                       unsigned short base)
{
    // Keys stay relative to the base: with base 0x40, key 2 reads offset 0x42 and the value is
    // stored under 2.
    for (auto& [key, value] : registers) {
        const auto offset = static_cast<unsigned short>(base + key);
        const cm::CodedRead read = cm::ReadCoded(route, adapter, space, offset);
        if (read.ok()) {
            value = read.value;
            continue;
        }
        cm::Log().Write(TEST_STATUS_WARNING, "Warning: No acces to %s CS, port %u index %u register. Error: %s", space,
                        static_cast<unsigned>(adapter), static_cast<unsigned>(offset), cm::Description(read.code));
        // One failed read does not stop the rest. A register that really holds all ones looks the
        // same in the map, so the warning is what tells the two apart.
        value = 0xFFFFFFFF;
    }
}
