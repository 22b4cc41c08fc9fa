#pragma once
// Which adapters a router has and of which kind, read live from the router
// (and, for unused adapters, from its DROM): the adapter list and the
// procedures that filter it, with the USB3 Valid bit and the host interface
// adapter. Nothing is cached.
#include "fabricsvc/capability/UnmovableVector.h"
#include "fabricsvc/texts/USB4Values.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Adapter types that stand for adapters without a usable type: the type read
// answered ERR_ADDR, the router's DROM marks the adapter unused.
inline constexpr EUSB4AdapterType ADAPTER_TYPE_ERR_ADDR_UNUSED = static_cast<EUSB4AdapterType>(0xDEAD02);
inline constexpr EUSB4AdapterType ADAPTER_TYPE_DROM_UNUSED = static_cast<EUSB4AdapterType>(0xDEAD03);

struct AdapterListEntry
{
    std::uint8_t m_adapter;
    EUSB4AdapterType m_type;
};

// Every adapter from 1 to Max Adapter with its type; adapters answering
// ERR_ADDR get 0xDEAD02, and without keepDromUnused those the DROM marks
// unused get 0xDEAD03 (except the host router's host interface adapter).
std::vector<AdapterListEntry> getAdapterList(sv_wrapper route, bool log, bool keepDromUnused);
// The adapters the router's DROM marks unused; empty when the DROM cannot be read.
std::vector<std::uint8_t> DromUnusedAdapters(const std::string& route);
// Adapters answering ERR_ADDR, of type 0, or unused per the DROM.
std::vector<std::uint8_t> getUnusedAdapters(const char* route);
void getPrimaryAdapters(const char* route, std::vector<std::uint8_t>& out, bool log);
void getPrimaryDFPAdapters(SETUP_TYPE type, const char* route, std::vector<std::uint8_t>& out, bool log);
void getDFPLaneAdapters(SETUP_TYPE type, const char* route, std::vector<std::uint8_t>& out, bool log);
bool isMultipleDFPs(const char* route, bool log);
// adapter is 255 when there is none.
bool findExistingProtocolAdapter(CSafeString route, std::uint8_t& adapter);
// -1 when there is none.
std::int32_t getFirstAdapterNumber(CSafeString route, EUSB4AdapterType type);
// The first adapter of the type whose HopID 8 path entry is not valid; throws when none.
void getRouterFreeProtocolAdapter(CSafeString route, EUSB4AdapterType type, std::uint8_t& adapter);
// Appends; does not clear.
void getUSB3DownAdapters(CSafeString route, unmovable_vector<std::uint8_t>* out, bool log);
// Writes bit 30 of every USB3 Gen X downstream adapter's protocol adapter
// capability to the lowest bit of valid; an adapter without that capability
// is only warned about.
void setUSB3Valid(CSafeString route, std::uint8_t valid);
// "PORT" dword 2 of every listed adapter; empty after an error other than ERR_ADDR.
std::optional<std::vector<std::uint32_t>> ReadAllAdapters(sv_wrapper route);
void getDFPAdapters(const char* route, std::vector<std::uint8_t>& out, EUSB4AdapterType type, bool log);
// Throws "Host Interface Adapter Was Not Found on %s".
std::uint8_t getHIAdapter(const char* route);
std::vector<std::uint8_t> GetPrimaryAdapters(sv_wrapper route, bool log);
bool isTunnelingProtocolSupported(const char* route, EUSB4AdapterType type);
