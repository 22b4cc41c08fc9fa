#pragma once
// The procedure the default path tests share: the analyzer started, the set-up
// reset and enumerated with the router under test, the link configured, then
// the test's own loop over the router's adapters.
#include "fabrictests/configuration_layer/TestEntryFrame.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/requirements/USB4Requirements.h"

#include "groundwork/SafeString.h"

#include <cstdint>
#include <functional>
#include <vector>

// What the procedure gives a test's adapter loop.
struct DefaultPathRouter
{
    CSafeString rutRoute;
    CSafeString partnerRoute;
    std::uint32_t routerCs1 = 0;
    std::vector<AdapterListEntry> adapters;

    std::uint32_t maxAdapter() const { return (routerCs1 >> 14) & 0x3F; }
    std::uint8_t upstreamAdapter() const { return static_cast<std::uint8_t>((routerCs1 >> 8) & 0x3F); }
};

struct DefaultPathOptions
{
    const CSafeString& recordingOptions;
    // A failed analyzer initialisation gets the frame's abort notice.
    bool reportMissingAnalyzer;
    // A blank line and "Retrieve RUT data..." before ROUTER_CS_1 is read.
    bool announceRouterData;
    // getAdapterList's log flag and keep flag.
    bool listAdapters;
};

void RunDefaultPathProcedure(AnalyzerFrame& frame, const DefaultPathOptions& options,
                             const std::function<void(const DefaultPathRouter&)>& adapterLoop);

// The lines each default path test logs at the start of an adapter.
void LogDefaultPathAdapterBanner(std::uint8_t adapter, std::uint32_t maxAdapter);
// The heading of one path's checks (with the adapter and HopID) and the read request announced.
void AnnouncePathRead(const char* heading, std::uint8_t adapter, unsigned hopId);
// Max Input HopID of the adapter (ADP_CS_5), logged.
std::uint32_t ReadMaxInputHopId(const CSafeString& route, std::uint8_t adapter);
// The Valid bit of a path entry's first dword, judged against its default 0b.
void CheckPathNotValid(std::uint8_t adapter, unsigned hopId, std::uint32_t firstDword);
// A path read that drew an error notification (or none): the error line and the requirement.
void ReportNoReadResponse(std::uint8_t adapter, unsigned hopId, EUSB4EventCode code, EUSB4_Assertions requirement);
// A path read whose answer the read refused (the read logged why): the error line and the requirement.
void ReportRefusedReadResponse(std::uint8_t adapter, unsigned hopId, EUSB4_Assertions requirement);
