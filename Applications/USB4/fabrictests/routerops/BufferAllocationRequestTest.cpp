// TD 8.017: Buffer Allocation Request of the router under test returns at
// least the parameters its adapters make mandatory, each of them; a version 2
// router that allocates per USB4 port is asked again for each primary lane
// adapter.
#include "fabrictests/routerops/BufferAllocationCensus.h"
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

#include <algorithm>
#include <string>

namespace td_8_017 {

using routerops::BufferParameter;
using routerops::BufferParameterSet;
using routerops::OpsLog;
using routerops::Req;

constexpr auto REQ_SUPPORTED = Req(1606); // 8.3.1.3.4.1
constexpr auto REQ_STATUS = Req(1607);    // 8.3.1.3.4.2
constexpr auto REQ_LENGTH = Req(1608);    // 8.3.1.3.4.3
constexpr ERouterOpcode kOperation = ROP_BUFFER_ALLOCATION_REQUEST;
// The length is the low byte of the metadata: 0x0306 gives 6 entries.
constexpr std::uint32_t kLengthMask = 0xFF;
// The identifier is the low half of an entry: 0x00500002 gives identifier 2, which is slot 1,
// baMinDPaux.
constexpr std::uint32_t kParameterIdMask = 0xFFFF;
constexpr auto kHostSetup = static_cast<SETUP_TYPE>(0);

struct ParameterTexts {
    const char* name;
    EUSB4_Assertions requirement;
    const char* unnecessary; // the found line's suffix when it is not mandatory
    const char* skip;
};

// Indexed by slot, so the rows must stay in the order of BufferParameter: row 0 belongs to
// identifier 1, row 5 to identifier 6. A row out of place would report the wrong name and
// requirement.
constexpr ParameterTexts kParameters[routerops::kBufferParameterCount] = {
    {"baMaxUSB3GenX", Req(716), " Support for baMaxUSB3GenX is unnecessary, since the UUT has no USB3 Gen X Adapters.",
     "UUT does not have a USB3 Gen X adapter; Skipping verification of baMaxUSB3GenX."},
    {"baMinDPaux", Req(717),
     " Support for baMinDPaux is unnecessary, since the UUT has only one USB4 Port and no DP Adapters.",
     "UUT does not have a DP adapter or more than one USB4 adapter; Skipping verification of baMinDPaux."},
    {"baMinDPmain", Req(718),
     " Support for baMinDPmain is unnecessary, since the UUT has only one USB4 port and no DP OUT Adapters.",
     "UUT does not have a DP OUT adapter or more than one USB4 adapter; Skipping verification of baMinDPmain."},
    {"baMaxPCIe", Req(719), " Support for baMaxPCIe is unnecessary, since the UUT has no PCIe Adapters.",
     "UUT does not have a PCIe Adapter; Skipping verification of baMaxPCIe."},
    {"baMaxHI", Req(720), " Support for baMaxHI is unnecessary, since the UUT is a Device Router.",
     "UUT is not a Host Router; Skipping verification of baMaxHI."},
    {"baMaxUSB3GenT", Req(723), " Support for baMaxUSB3GenT is unnecessary, since the UUT has no USB3 Gen T Adapters.",
     "UUT does not have a USB3 Gen T adapter; Skipping verification of baMaxUSB3GenT."},
};

bool Mandatory(const BufferParameterSet& set, BufferParameter parameter)
{
    return set[routerops::ParameterSlot(parameter)];
}

// The pieces of a DP line, one blank between those present.
std::string JoinPieces(std::initializer_list<std::string> pieces)
{
    // Empty pieces are dropped together with their blank, so a router with DP IN adapters alone
    // gets a line without leading or double blanks.
    std::string line;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        if (!line.empty())
            line += ' ';
        line += piece;
    }
    return line;
}

// An empty string stands for an absent piece, which JoinPieces then leaves out. The text is copied
// into the string before the temporary formatter is destroyed.
std::string Piece(bool present, const char* format, unsigned count)
{
    return present ? std::string(CFormattedString(format, count).Text()) : std::string();
}

// One line for each mandatory parameter; the count of them.
unsigned ReportMandatory(const routerops::AdapterCensus& census, const BufferParameterSet& mandatory)
{
    // The three DP pieces are built once and shared. The baMinDPmain line leaves out the DP IN
    // piece, because DP IN adapters do not make that parameter mandatory.
    OpsLog().Info("");
    const std::string dpOut = Piece(census.dpOut > 0, "UUT has %u DP OUT Adapters.", census.dpOut);
    const std::string dpIn = Piece(census.dpIn > 0, "UUT has %u DP IN Adapters.", census.dpIn);
    const std::string ports = Piece(census.severalUsb4Ports(), "UUT has %u USB4 Ports.", census.usb4Ports());
    if (Mandatory(mandatory, BufferParameter::MaxUsb3GenX))
        OpsLog().Info("UUT has %u USB3 Gen X Adapters.\n\tUUT must support the baMaxUSB3GenX Buffer Allocation "
                      "Parameter.",
                      unsigned(census.usb3GenX));
    if (Mandatory(mandatory, BufferParameter::MinDpAux))
        OpsLog().Info("%s\n\tUUT must support the baMinDPaux Buffer Allocation Parameter.",
                      JoinPieces({dpOut, dpIn, ports}).c_str());
    if (Mandatory(mandatory, BufferParameter::MinDpMain))
        OpsLog().Info("%s\n\tUUT must support the baMinDPmain Buffer Allocation Parameter.",
                      JoinPieces({dpOut, ports}).c_str());
    if (Mandatory(mandatory, BufferParameter::MaxPcie))
        OpsLog().Info("UUT has %u PCIe Adapters.\n\tUUT must support the baMaxPCIe Buffer Allocation Parameter.",
                      unsigned(census.pcie));
    if (Mandatory(mandatory, BufferParameter::MaxHostInterface))
        OpsLog().Info("UUT is a Host Router.\n\tUUT must support the baMaxHI Buffer Allocation Parameter.");
    if (Mandatory(mandatory, BufferParameter::MaxUsb3GenT))
        OpsLog().Info("UUT has %u USB3 Gen T Adapters.\n\tUUT must support the baMaxUSB3GenT Buffer Allocation "
                      "Parameter.",
                      unsigned(census.usb3GenT));
    // The count is the minimum that CheckLength compares with the returned length. A device router
    // with 4 lanes, one PCIe and one USB3 Gen X adapter gets 4: baMaxUSB3GenX, baMinDPaux,
    // baMinDPmain and baMaxPCIe.
    const auto count = static_cast<unsigned>(std::count(mandatory.begin(), mandatory.end(), true));
    OpsLog().Info("\nUUT must support at least %u Buffer Allocation Parameters.", count);
    FlushOutput(true);
    return count;
}

// A failed read is sorted out first, because the Not Supported bit can be judged only when the
// command dword was read.
void CheckSupported(const AccessCommand& result, const char* name)
{
    if (!result.m_hasCommand)
        OpsLog().Abort("%s: Operation Not Supported read failed.", name);
    else if (routerops::OperationNotSupported(result))
        LogRequirementFailure(REQ_SUPPORTED, "%s operation Not Supported (%s bit = %u)", name, routerops::kOnsField, 1u);
    else
        LogPass("Verified that %s operation Supported (%s bit = %u).", name, routerops::kOnsField, 0u);
    FlushOutput(true);
}

// The mandatory count is a lower bound. With 4 mandatory parameters, a length of 5 gives a
// warning, 4 passes and 3 fails the requirement. Which parameters were returned is not looked at
// here; VerifyParameters does that.
void CheckLength(const AccessCommand& result, const char* name, unsigned mandatoryCount)
{
    const unsigned length = result.m_metadata & kLengthMask;
    if (!result.m_hasMetadata)
        OpsLog().Abort("%s: Metadata read failed.", name);
    else if (mandatoryCount < length)
        OpsLog().Warning("UUT supports %u Buffer Allocation Parameters, when it only needs to support %u Buffer "
                         "Allocation Parameters.",
                         length, mandatoryCount);
    else if (mandatoryCount == length)
        LogPass("Verified that UUT supports %u Buffer Allocation Parameters.", length);
    else
        LogRequirementFailure(REQ_LENGTH,
                              "%s Operation Length in Metadata (bits 7:0) is not equal to the Buffer Allocation "
                              "Parameters that the UUT supports.\n(Length is %u, while UUT must support %u Buffer "
                              "Allocation Parameters.)",
                              name, length, mandatoryCount);
    FlushOutput(true);
}

// The returned entries (at most the data area's 16 dwords) against the mandatory set.
void VerifyParameters(const AccessCommand& result, const CRouterAccess::OperationData& data, const char* name,
                      const BufferParameterSet& mandatory)
{
    // Works in two passes: the first marks which identifiers occur among the entries, the second
    // gives a verdict for each parameter. The order of the returned entries therefore does not
    // matter, and a repeated identifier just sets its flag again.
    OpsLog().Info("\nReading the Buffer Allocation Parameters that the UUT supports...");
    if (!result.m_hasMetadata) {
        OpsLog().Info("Metadata read for %s operation failed: No Length returned. Exiting...", name);
        return;
    }
    const std::size_t length = result.m_metadata & kLengthMask;
    // With no entries the function ends before the second pass, so no single parameter is reported
    // as missing; CheckLength has already judged the length against the mandatory count.
    if (length == 0) {
        OpsLog().Info("%s operation returned 0 DWs for Length. Exiting...", name);
        return;
    }
    BufferParameterSet found{};
    // The length byte can be as high as 255, so the loop is also bounded by the size of the data
    // area.
    for (std::size_t k = 0; k < std::min(length, data.size()); ++k) {
        const std::uint32_t id = data[k] & kParameterIdMask;
        // Unknown identifiers are passed over. The check also protects the index below: identifier
        // 0 would wrap around when 1 is subtracted, and 7 would lie past the last slot.
        if (id < 1 || id > routerops::kBufferParameterCount)
            continue;
        const std::size_t slot = id - 1;
        OpsLog().Info("Found %s.%s", kParameters[slot].name, mandatory[slot] ? "" : kParameters[slot].unnecessary);
        FlushOutput(true);
        found[slot] = true;
    }
    OpsLog().Info("");
    for (std::size_t slot = 0; slot < routerops::kBufferParameterCount; ++slot) {
        const ParameterTexts& parameter = kParameters[slot];
        // A parameter that is not mandatory is skipped even if the router returned it; the first
        // pass has then already logged it as unnecessary.
        if (!mandatory[slot])
            OpsLog().Info("%s", parameter.skip);
        else if (found[slot])
            LogPass("Verified %s was returned by Buffer Allocation Request.", parameter.name);
        else
            LogRequirementFailure(parameter.requirement, "%s not returned by Buffer Allocation Request",
                                  parameter.name);
        FlushOutput(true);
    }
}

// One request with all its checks. A failed check is logged and the later ones still run, so a
// single iteration can report several findings.
void RunIteration(CRouterAccess& router, const CSafeString& route, std::uint8_t lane, EUSB4Version version,
                  const routerops::AdapterCensus& census, const BufferParameterSet& mandatory)
{
    // On a version 2 router the banner names the lane adapter, also for the first iteration with
    // lane 0; on other versions the suffix is empty.
    const CFormattedString suffix =
        version == USB4_VERSION_2_0 ? CFormattedString(" Iteration with Lane Adapter %u", unsigned(lane))
                                    : CFormattedString("%s", "");
    hostinterface::IterationBanner(CFormattedString("Running Buffer Allocation Request Test%s...", suffix.Text()).Text());
    // A fresh, zeroed area for each request, so entries of an earlier iteration cannot be counted
    // as found in this one.
    CRouterAccess::OperationData data{};
    OpsLog().Info("Initiating a BUFFER_ALLOCATION_REQUEST Operation...");
    FlushOutput(true);
    const AccessCommand result = router.BufferAllocationRequest(data, route, 0, lane, ALLOW_FAIL_NONE);
    const CSafeString name = OpcodeName(kOperation);
    CheckSupported(result, name.get());
    routerops::CheckRopCompletion(result, version);
    // ReportMandatory runs first, as an argument, so its lines appear in the log ahead of the
    // length verdict.
    CheckLength(result, name.get(), ReportMandatory(census, mandatory));
    if (result.m_hasCommand)
        routerops::CheckOperationStatus(result, kOperation, REQ_STATUS);
    else
        OpsLog().Abort("%s: Status read failed.", name.get());
    VerifyParameters(result, data, name.get(), mandatory);
}

void Run(SETUP_TYPE type, AnalyzerUsageType usage)
{
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.017");
    // The link is configured with the router under test's route first, as every test of the chapter does:
    // the partner's first names a DFP on the partner, which a host set-up does not have.
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer);
    const EUSB4Version version = ConnectionManager::getUSB4Version(routes.rut);
    CRouterAccess router(RouteString(routes.rut.get()));
    // Remembers that this run switched the per-port mode on. It decides both whether the lane
    // adapters get their own iterations and whether the mode is switched off at the end.
    bool enabledPerPort = false;
    if (version == USB4_VERSION_2_0) {
        if (router.isBufferAllocationPerUSB4PortSupported(routes.rut.get(), 0, ALLOW_FAIL_NONE)) {
            OpsLog().Info("\nEnabling Buffer Allocation per USB4 Port...");
            FlushOutput(true);
            router.enableBufferAllocationPerUSB4Port(routes.rut.get(), 0, ALLOW_FAIL_NONE);
            enabledPerPort = true;
        } else {
            OpsLog().Info("\nBuffer Allocation per USB4 Port is not supported.");
            FlushOutput(true);
        }
    }
    OpsLog().Info("");
    // The adapters are listed once, and every iteration is held against the same census and
    // mandatory set, whichever lane it asks for.
    const std::vector<AdapterListEntry> adapters = getAdapterList(routes.rut, true, false);
    const routerops::AdapterCensus census = routerops::TakeCensus(adapters);
    const BufferParameterSet mandatory = routerops::MandatoryParameters(census, type == kHostSetup);
    // Lane 0 comes first and is the sole iteration without per-port allocation. With it, and
    // primary lane adapters 1 and 3, the list becomes 0, 1, 3 and the request runs three times.
    std::vector<std::uint8_t> lanes{0};
    if (enabledPerPort)
        for (const AdapterListEntry& entry : adapters)
            if (entry.m_type == ADAPTER_TYPE_LANE &&
                ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, routes.rut.get(), EXERCISER_NO_DELAY))
                lanes.push_back(entry.m_adapter);
    for (const std::uint8_t lane : lanes)
        RunIteration(router, routes.rut, lane, version, census, mandatory);
    // Switched off after the last iteration, since the requests for single lane adapters rely on
    // the mode, and only if this run enabled it.
    if (enabledPerPort) {
        OpsLog().Info("Disabling Buffer Allocation per USB4 Port at end of test.");
        FlushOutput(true);
        router.disableBufferAllocationPerUSB4Port(routes.rut.get(), 0, ALLOW_FAIL_NONE);
    }
    analyzer.backgroundCheck(type, "TD 8.017");
}

} // namespace td_8_017

// Exported with C linkage, so its name is not mangled. The set-up and analyzer usage come in as
// plain 64-bit words, while Run takes them as typed values.
extern "C" bool TD_8_017_BufferAllocationRequestTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    return routerops::RunRouterOpsTest("TD 8.017 Buffer Allocation Request Test", setupType, usageWord,
                                       &td_8_017::Run);
}
