// TD 8.013: for each DP IN adapter of the router under test, Query DP Resource
// Availability, then (with a resource attached) Allocate DP Resource twice and
// De-allocate DP Resource; each supported, its metadata kept, its status the
// allowed one, and on a version 2 router completed with ROP_CMPLT.
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

#include <vector>

namespace td_8_013 {

using routerops::OpsLog;

constexpr char kMetadataField[] = "Metadata";
// The highest status the query may return. CheckQueryStatus uses it as the upper bound, and Query
// uses it as the sign that there is nothing to allocate for this adapter.
constexpr std::uint8_t kQueryNoResource = 1;

// What one operation is checked for, and the names its read failures give.
struct DpOperation {
    // Also the key for the printed operation name and, through RouterOpStatusName, for the text of
    // a status, so the same status number can be worded per operation.
    ERouterOpcode opcode;
    const char* upperName;
    // Failed when the router sets the bit that marks the operation as not supported.
    EUSB4_Assertions supported;
    EUSB4_Assertions fields; // metadata and status
};

constexpr DpOperation kQuery{ROP_QUERY_DP_RESOURCE_AVAILABILITY, "QUERY_DP_RESOURCE_AVAILABILITY",
                             USB4AssertionOf("8.3.1.1.1.1"), USB4AssertionOf("8.3.1.1.1.2")};
constexpr DpOperation kAllocate{ROP_ALLOCATE_DP_RESOURCE, "ALLOCATE_DP_RESOURCE", USB4AssertionOf("8.3.1.1.2.1"),
                                USB4AssertionOf("8.3.1.1.2.2")};
constexpr DpOperation kDeallocate{ROP_DEALLOCATE_DP_RESOURCE, "DEALLOCATE_DP_RESOURCE",
                                  USB4AssertionOf("8.3.1.1.3.1"), USB4AssertionOf("8.3.1.1.3.2")};
// Applies to the repeated allocate alone; a bad status from the first allocate is failed under
// kAllocate.fields instead.
constexpr EUSB4_Assertions REQ_REALLOCATE = USB4AssertionOf("8.3.1.1.2.3");

// False when a register was not read back: its abort line is written and no check runs.
bool ReadBack(const DpOperation& operation, const AccessCommand& result)
{
    // The command dword is tested first, so when both reads are missing a single abort line is
    // written, the one for ROUTER_CS_26.
    if (!result.m_hasCommand)
        OpsLog().Abort("%s: ROUTER_CS_26 read failed.", operation.upperName);
    else if (!result.m_hasMetadata)
        OpsLog().Abort("%s: Metadata read failed.", operation.upperName);
    return result.m_hasCommand && result.m_hasMetadata;
}

// Reads the not-supported bit from the command dword, so callers must have had true from ReadBack
// first. A set bit fails the requirement, a clear one passes.
void CheckSupported(const DpOperation& operation, const AccessCommand& result)
{
    const CSafeString name = OpcodeName(operation.opcode);
    if (routerops::OperationNotSupported(result))
        LogRequirementFailure(operation.supported, "%s operation Not Supported (%s bit = %u).", name.get(),
                              routerops::kOnsField, 1u);
    else
        LogPass("%s operation Supported (%s bit = %u).", name.get(), routerops::kOnsField, 0u);
}

// The adapter number went out as the operation's metadata and must come back untouched. The full
// dword is compared, so for adapter 5 a result of 0x105 fails even though its low byte is right.
void CheckMetadata(const DpOperation& operation, const AccessCommand& result, std::uint8_t adapter)
{
    if (result.m_metadata == adapter) {
        OpsLog().Info("%s field did not change (%s = %u).", kMetadataField, kMetadataField, result.m_metadata);
        LogPass("%s:%s field Verified.", OpcodeName(operation.opcode).get(), kMetadataField);
    } else {
        LogRequirementFailure(operation.fields, "%s field changed (%s = %u, was originally set to %u).",
                              kMetadataField, kMetadataField, result.m_metadata, unsigned(adapter));
    }
}

// The query allows status 0 and 1.
void CheckQueryStatus(const AccessCommand& result)
{
    const ERouterOpcode opcode = kQuery.opcode;
    const CSafeString name = OpcodeName(opcode);
    const std::uint8_t status = routerops::OperationStatus(result);
    const CSafeString statusName = CRouterAccess::RouterOpStatusName(status, opcode);
    // Status 0 and status 1 both pass here, since having no resource attached is a legal answer;
    // from 2 upwards the failure line names both allowed values.
    if (status <= kQueryNoResource) {
        OpsLog().Info("%s operation %s = 0x%x (%s)", name.get(), routerops::kStatusField, unsigned(status),
                      statusName.get());
        LogPass("%s:%s field Verified.", name.get(), routerops::kStatusField);
    } else {
        LogRequirementFailure(kQuery.fields, "%s operation %s = 0x%x (%s) (expected 0x%x (%s) or 0x%x (%s)).",
                              name.get(), routerops::kStatusField, unsigned(status), statusName.get(), 0u,
                              CRouterAccess::RouterOpStatusName(0, opcode).get(), unsigned(kQueryNoResource),
                              CRouterAccess::RouterOpStatusName(kQueryNoResource, opcode).get());
    }
    FlushOutput(true);
}

// Part 1. False when the adapter's iteration ends here.
bool Query(CRouterAccess& router, const CSafeString& route, std::uint8_t adapter, EUSB4Version version)
{
    routerops::PartBanner("Starting Part 1 \xE2\x80\x93 Query DP Resource Availability...");
    const AccessCommand result = router.QueryDPResourceAvailability(adapter, route.get(), 0, ALLOW_FAIL_NONE);
    // CheckQueryStatus ends with a flush of its own, so the other branch has to flush the abort
    // line itself.
    if (ReadBack(kQuery, result)) {
        CheckSupported(kQuery, result);
        CheckMetadata(kQuery, result, adapter);
        CheckQueryStatus(result);
    } else {
        FlushOutput(true);
    }
    // Runs whether or not the registers were read back, and before either early return, so an
    // adapter that stops after Part 1 still has its completion checked.
    routerops::CheckRopCompletion(result, version);
    // Without the command dword there is no status to decide on: the abort line stands for this adapter.
    if (!result.m_hasCommand)
        return false;
    // Status 1 alone ends the iteration here. A higher status has already been logged as a
    // failure, and Parts 2 and 3 still follow. A missing metadata dword does not stop the adapter
    // either, because the status comes from the command dword.
    if (routerops::OperationStatus(result) == kQueryNoResource) {
        OpsLog().Info("There is no attached DP Resource, exiting Adapter %u iteration...", unsigned(adapter));
        FlushOutput(true);
        return false;
    }
    return true;
}

// Parts 2 and 3: supported, metadata kept, status 0.
void CheckOperation(const DpOperation& operation, const AccessCommand& result, std::uint8_t adapter)
{
    // A result that was not fully read back gets its abort line and none of the three checks, so
    // stale or absent values are not judged.
    if (ReadBack(operation, result)) {
        CheckSupported(operation, result);
        CheckMetadata(operation, result, adapter);
        routerops::CheckOperationStatus(result, operation.opcode, operation.fields);
    } else {
        FlushOutput(true);
    }
}

// Takes one adapter through the three parts in a fixed order: the query decides whether a resource
// exists, the second allocate is meaningful only after an identical first one, and the
// de-allocation comes last because it releases what they claimed.
void RunAdapter(const CSafeString& route, std::uint8_t adapter, EUSB4Version version)
{
    hostinterface::IterationBanner(CFormattedString("Running test for DP IN Adapter %u...", unsigned(adapter)).Text(), false);
    CRouterAccess router{RouteString(route.get())};
    if (!Query(router, route, adapter, version))
        return;

    OpsLog().Info("");
    routerops::PartBanner("Starting Part 2 \xE2\x80\x93 Allocate DP Resource...");
    CheckOperation(kAllocate, router.AllocateDPResource(adapter, route.get(), 0, ALLOW_FAIL_NONE), adapter);

    OpsLog().Info("");
    OpsLog().Info("Initiating a second ALLOCATE_DP_RESOURCE Operation that is identical to the first...");
    FlushOutput(true);
    // Must repeat the first request exactly, with the same adapter and route, as it tests how the
    // router answers an allocate for a resource already allocated.
    const AccessCommand again = router.AllocateDPResource(adapter, route.get(), 0, ALLOW_FAIL_NONE);
    // Only the status is checked this time, against the requirement for repeated allocation;
    // support and metadata were covered by the first allocate.
    if (ReadBack(kAllocate, again))
        routerops::CheckOperationStatus(again, kAllocate.opcode, REQ_REALLOCATE);
    else
        FlushOutput(true);
    routerops::CheckRopCompletion(again, version);

    OpsLog().Info("");
    routerops::PartBanner("Starting Part 3 \xE2\x80\x93 De-Allocate DP Resource...");
    // A single de-allocation follows the two allocates. The result is kept in a variable because
    // both the field checks and the completion check need it.
    const AccessCommand freed = router.DeAllocateDPResource(adapter, route.get(), 0, ALLOW_FAIL_NONE);
    CheckOperation(kDeallocate, freed, adapter);
    routerops::CheckRopCompletion(freed, version);
}

// Handed to RunRouterOpsTest as the test body. It prepares the set-up, collects the DP IN
// adapters, runs each in turn and closes with the analyzer's background check.
void Run(SETUP_TYPE type, AnalyzerUsageType usage)
{
    // Created before the preparation, which takes it as an argument, and kept alive to the end of
    // the function for the background check.
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.013");
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer);
    FlushOutput(true);
    OpsLog().Info("");
    // Read after the preparation has supplied the route, and once for the whole run; each
    // adapter's completion checks depend on it.
    const EUSB4Version version = ConnectionManager::getUSB4Version(routes.rut);
    OpsLog().Info("Reading the Adapter Type of each Adapter in the UUT...");
    OpsLog().Info("");
    FlushOutput(true);
    // The adapter numbers are gathered before any operation is sent, so the list is not being
    // walked while allocations change the router's state.
    std::vector<std::uint8_t> dpIn;
    for (const AdapterListEntry& entry : getAdapterList(routes.rut, true, false))
        if (entry.m_type == ADAPTER_TYPE_DP_IN)
            dpIn.push_back(entry.m_adapter);
    // There is no return here: with an empty list the loop below runs zero times, and the
    // background check still takes place.
    if (dpIn.empty()) {
        OpsLog().Info("");
        OpsLog().Info("UUT does not have a DP IN Adapter.  Exiting test....");
        FlushOutput(true);
    }
    for (const std::uint8_t adapter : dpIn)
        RunAdapter(routes.rut, adapter, version);
    OpsLog().Info("");
    analyzer.backgroundCheck(type, "TD 8.013");
}

} // namespace td_8_013

// Exported with C linkage, so the name must stay as it is for callers that look it up. Both words
// are passed on unconverted.
extern "C" bool TD_8_013_DPTunnelingOperationsTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    return routerops::RunRouterOpsTest("TD 8.013 DP Tunneling Operations Test", setupType, usageWord, &td_8_013::Run);
}
