#pragma once
// ConfigurationSpaceAccess: walks the capability lists of router and adapter
// configuration spaces through the HAL's reads. A list starts at bits 7:0 of
// dword 1 of its space (ROUTER_CS_1, ADP_CS_1); each header holds the next
// capability's offset in bits 7:0 and its ID in bits 15:8. An object collects
// the records of the lists it walks; the static members find one capability,
// tell a lane adapter's state and whether it is the first lane of its port,
// and read sets of registers.

#include "fabricsvc/capability/UnmovableVector.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/texts/USB4Values.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

struct USB4_CAPABILITY
{
    std::uint16_t offset = 0;        // dword index of the header in its space
    ECapabilityID capabilityId{};
    std::uint8_t vsecId = 0;         // VSEC only
    std::uint16_t vsecLength = 0;    // VSEC only
    // 0xDEADBEEF (no header kept), 0 for an extended VSEC, the length byte of a short VSEC ending the list.
    std::uint32_t vsecHeader = 0xDEADBEEF;
    std::uint16_t nextCapability = 0;
    std::uint8_t adapterState = 255; // lane capability only: Adapter State of LANE_ADP_CS_1
    bool extendedVsec = false;
    std::uint32_t reserved = 0;
};

class ConfigurationSpaceAccess
{
public:
    static constexpr std::uint32_t NOT_LANE_ADAPTER = static_cast<std::uint32_t>(-1);

    ConfigurationSpaceAccess();
    ~ConfigurationSpaceAccess();

    // Appends one record per capability of the list that starts at `start`
    // (0: an empty list) to this object's list, and returns that list.
    unmovable_vector<USB4_CAPABILITY>& getCapabilities(const char* route, unsigned char adapter, const char* space,
                                                       unsigned short start);
    // The index in this object's list of the first record with the ID.
    std::optional<std::uint32_t> getCapabilityIndex(ECapabilityID id) const;
    std::optional<std::uint32_t> getTMUCapabilityIndex() const;
    // False when a short VSEC follows an extended one anywhere in the list.
    bool verifyVSECCapabilityOrder() const;
    void printCapabilities(const unmovable_vector<USB4_CAPABILITY>& capabilities) const;

    // Fills `capability` with the first capability with the ID in the list
    // that starts at `start`; throws when there is none.
    static void getCapability(const char* route, unsigned char adapter, const char* space,
                              USB4_CAPABILITY& capability, unsigned short start, ECapabilityID id, bool passive);
    // The lane adapter's EAdapterState, or -1 when it is not a lane adapter.
    static int getUSB4PortState(unsigned char adapter, const char* route);
    // Whether a lane adapter is lane 0 of its USB4 port.
    static bool isPrimaryPort(unsigned char adapter, const char* route, ExerciserDelay delay);
    // Reads the dword of every key into its value.
    static void getConfigSpaceBasicData(const char* route, unsigned char adapter, const char* space,
                                        std::map<unsigned int, unsigned int>& registers);
    // Reads base + key for every key; an unreadable one warns and reads 0xFFFFFFFF.
    static void getConfigSpaceBasicData(const char* route, unsigned char adapter, const char* space,
                                        std::map<unsigned int, unsigned int>& registers, unsigned short base);

private:
    std::unique_ptr<unmovable_vector<USB4_CAPABILITY>> m_Capabilities;
};
