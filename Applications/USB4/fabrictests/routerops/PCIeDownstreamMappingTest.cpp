// TD 8.015: Get PCIe Downstream Entry Mapping of the router under test is
// supported as its VIF says, counts at least the PCIe downstream functions the
// VIF declares, steps through its entries one execution at a time and starts
// again at entry 0 after the last, and lists each PCIe downstream adapter once.
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/PCIePath.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabrictests/setup/PCIeServices.h"
#include "fabrictests/setup/Setup.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace td_8_015 {

using routerops::OpsLog;
using routerops::Req;

constexpr auto REQ_SUPPORTED = Req(1574);   // 8.3.1.3.1.1
// Serves two checks on the later executions: a total that differs from the first one's, and the
// operation status.
constexpr auto REQ_FIELDS = Req(1575);      // 8.3.1.3.1.2
constexpr auto REQ_HOST_ENTRIES = Req(1576); // 8.3.1.3.1.3
constexpr auto REQ_DEVICE_ENTRIES = Req(1577); // 8.3.1.3.1.4
constexpr auto REQ_INDEX_RANGE = Req(1578); // 8.3.1.3.1.5
constexpr auto REQ_FIRST_ENTRY = Req(1579); // 8.3.1.3.1.6
constexpr auto REQ_NEXT_ENTRY = Req(1580);  // 8.3.1.3.1.7
constexpr auto REQ_WRAP = Req(1581);        // 8.3.1.3.1.8

constexpr ERouterOpcode kOperation = ROP_GET_PCIE_DOWNSTREAM_ENTRY_MAPPING;
constexpr char kTotalField[] = "Get PCIe Downstream Entry Mapping Total Number of Entries";
constexpr char kIndexField[] = "Get PCIe Downstream Entry Mapping Entry Index";
constexpr char kCommandFailed[] = "GET_PCIE_DOWNSTREAM_MAPPING: ROUTER_CS_26 read failed.";
constexpr char kMetadataFailed[] = "GET_PCIE_DOWNSTREAM_MAPPING: Metadata read failed.";
constexpr char kVerifiedValue[] = "%s Operation %s field is %u Verified.";
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kIndexShift = 8;
constexpr std::uint32_t kNativePcieLink = 1u << 0;
constexpr std::uint32_t kAdapterShift = 1;
constexpr std::uint32_t kAdapterMask = 0x3F;
constexpr std::uint8_t kUnknownAdapter = 0xFF;
constexpr auto kHostSetup = static_cast<SETUP_TYPE>(0);
constexpr auto kHubUfpSetup = static_cast<SETUP_TYPE>(7);
constexpr auto kDeviceUfpSetup = static_cast<SETUP_TYPE>(13);
constexpr std::chrono::milliseconds kPathSettle{15000};

// The total sits in bits 7:0 of the metadata and the entry index in bits 15:8, so 0x0205 reads as
// 5 entries, index 2. Neither can exceed 255.
unsigned TotalOf(const AccessCommand& result) { return result.m_metadata & kByteMask; }
unsigned IndexOf(const AccessCommand& result) { return (result.m_metadata >> kIndexShift) & kByteMask; }

// Leaves by exception and is marked noreturn, so code after a guard may use the value the guard
// tested without an else branch.
[[noreturn]] void Abort(const char* text) { throw ZelRunTimeException(text, TEST_STATUS_ABORT); }

[[noreturn]] void InvalidSetup(SETUP_TYPE type, AnalyzerUsageType usage)
{
    throw ZelRunTimeException(
        CFormattedString("Attempted to run TD 8.015 on invalid setup: %s", Setup::SetupTypeString(type, usage)).Text(),
        TEST_STATUS_ABORT);
}

// What the VIF says of the router under test.
struct VifCounts {
    unsigned bridges = 0;
    unsigned adapters = 0;
    bool tunnelling = false;
};

// Gathers what later checks compare against. The bridge count is read for the product and the
// adapter count for the one router picked by routerIndex; a host is later judged by adapters, the
// other setups by bridges. Both counts must be present or the test aborts, even though one setup
// uses just one of them.
VifCounts ReadVif(SETUP_TYPE type, const CSafeString& route, const CVendorInfoFile& vif, std::uint8_t routerIndex)
{
    OpsLog().Info("Reading VIF...");
    FlushOutput(true);
    VifCounts counts;
    const std::optional<std::uint32_t> bridges =
        getVIFProductNumericValue(route, vif, "vif:USB4_Num_PCIe_DN_Bridges", ~std::uint64_t{0});
    if (!bridges)
        Abort("Could not get number of PCIE Downstream Bridges from VIF.");
    counts.bridges = *bridges;
    OpsLog().Info("VIF reports %u PCIe DN bridges.", counts.bridges);
    const std::optional<unsigned long> adapters =
        vif.DoGetNumericValue("vif:USB4_Num_PCIe_DN_Adapters", vif.GetRouter(routerIndex));
    if (!adapters)
        Abort("Could not get number of PCIe Downstream Adapters from VIF.");
    counts.adapters = static_cast<unsigned>(*adapters);
    OpsLog().Info("VIF reports %u PCIe DN adapters on router.", counts.adapters);
    // The tunnelling flag comes from the connected router port on a host and from the
    // upstream-facing port otherwise. Any nonzero value counts as support.
    const std::uint32_t supported =
        type == kHostSetup
            ? getVIFNumericValueForConnectedRouterPort(route, vif, routerIndex, "vif:USB4_PCIe_Tunneling_Supported")
            : getVIFUFPNumericValue(vif, "vif:USB4_PCIe_Tunneling_Supported");
    OpsLog().Info("VIF reports PCIe Tunneling Support = %u", supported);
    OpsLog().Info("");
    FlushOutput(true);
    counts.tunnelling = supported != 0;
    return counts;
}

// The two records of the path, as setupPCIePath completes them.
struct PathRecords {
    // 0xFF cannot be confused with an adapter number taken from a mapping entry, since those are
    // six bits wide and end at 63. SetUpPath overwrites just the fields its setup type knows
    // before handing the records on.
    TunnelingAdapters path{kUnknownAdapter, kUnknownAdapter, kUnknownAdapter, kUnknownAdapter};
    TunnelingAdapters hostHop{kUnknownAdapter, kUnknownAdapter, kUnknownAdapter, kUnknownAdapter};
};

// Picks the first adapter of each list that the setup needs, stores it in the record for that end
// of the path, and lets setupPCIePath build the path. The records are passed by reference because
// Run later gives the completed values to the teardown.
void SetUpPath(SETUP_TYPE type, AnalyzerUsageType usage, const routerops::RouterOpsRoutes& routes,
               PathRecords& records)
{
    std::vector<std::uint8_t> underTest;
    std::vector<std::uint8_t> down;
    PCIeServices::getPCIeAdaptersForTest(type, routes.rut, &underTest, &down);
    if (type == kHubUfpSetup) {
        std::vector<std::uint8_t> hostUnderTest;
        std::vector<std::uint8_t> hostDown;
        PCIeServices::getPCIeAdaptersForTest(kHostSetup, CSafeString("0 0 0 0 0 0 0"), &hostUnderTest, &hostDown);
    }
    OpsLog().Info("");
    OpsLog().Info("Starting Verification for PCIe Adapter Number %u...", unsigned(underTest.front()));
    // The setup type decides which end the adapter under test is. On a host it is the downstream
    // end; on a device it is the upstream end, with the first of the down list opposite it; on a
    // hub it goes into the host hop record and the path record keeps its unknown values for
    // setupPCIePath.
    if (type == kHostSetup) {
        records.path.m_dfpPCIeAdapter = underTest.front();
    } else if (type == kDeviceUfpSetup) {
        records.path.m_dfpPCIeAdapter = down.front();
        records.path.m_ufpPCIeAdapter = underTest.front();
    } else if (type == kHubUfpSetup) {
        records.hostHop.m_ufpPCIeAdapter = underTest.front();
    } else {
        InvalidSetup(type, usage);
    }
    setupPCIePath(type, routes.rut, routes.partner, records.path, records.hostHop);
    FlushOutput(true);
    // This text repeats the value of kPathSettle by hand, so the two have to be changed together.
    OpsLog().Info("Wait 15 seconds...");
    FlushOutput(true);
    // The scan for new hardware must follow this wait, otherwise it could run before the devices
    // behind the new path are ready to be found.
    hostinterface::HostInterfaceWait(kPathSettle);
    PCIeServices::ScanForHardwareChanges();
}

// Appends the entry's PCIe adapter unless it stands for a native PCIe link.
void CollectAdapter(const CRouterAccess::OperationData& data, std::vector<std::uint8_t>& collected)
{
    // Bit 0 set marks a native link and bits 6:1 hold the adapter number. An entry of 0x0A adds
    // adapter 5, while 0x0B has the same number but bit 0 set and adds nothing.
    if ((data[0] & kNativePcieLink) == 0)
        collected.push_back(static_cast<std::uint8_t>((data[0] >> kAdapterShift) & kAdapterMask));
}

// The first execution; false when the router does not support the operation.
bool FirstExecution(const AccessCommand& result, SETUP_TYPE type, const VifCounts& vif, const char* name)
{
    // The order of the guards matters: the command word has to be there before its support bit is
    // read, and the metadata is demanded only once the operation turns out to be supported.
    if (!result.m_hasCommand)
        Abort(kCommandFailed);
    // The support bit is set against the VIF's tunnelling flag. Not supported with no tunnelling
    // passes, and with tunnelling fails the requirement; either way the test has nothing further
    // to execute. Supported without tunnelling also fails, but the remaining checks still run.
    if (routerops::OperationNotSupported(result)) {
        OpsLog().Info("%s Operation Not Supported (%s bit = %u)", name, routerops::kOnsField, 1u);
        if (vif.tunnelling)
            LogRequirementFailure(REQ_SUPPORTED, "%s Operation %s = %ub (expected 0b)", name, routerops::kOnsField, 1u);
        else
            LogPass("%s Operation %s field is %ub Verified.", name, routerops::kOnsField, 1u);
        OpsLog().Info("Exiting test...");
        FlushOutput(true);
        OpsLog().Info("");
        return false;
    }
    if (vif.tunnelling)
        LogPass("%s Operation %s field is %ub Verified.", name, routerops::kOnsField, 0u);
    else
        LogRequirementFailure(REQ_SUPPORTED, "%s Operation %s = %ub (expected 1b)", name, routerops::kOnsField, 0u);
    if (!result.m_hasMetadata)
        Abort(kMetadataFailed);
    const unsigned total = TotalOf(result);
    // The VIF count is a lower limit, so extra entries pass. With 4 declared adapters on a host, a
    // total of 5 or 4 passes and 3 fails.
    if (type == kHostSetup) {
        if (total >= vif.adapters)
            LogPass("%s Operation %s field Verified (%u >= %u PCIe Downstream Adapters in VIF).", name, kTotalField,
                    total, vif.adapters);
        else
            LogRequirementFailure(REQ_HOST_ENTRIES, "%s Operation %s = %u (VIF reported %u PCIe Downstream Adapters)",
                                  name, kTotalField, total, vif.adapters);
    } else if (total >= vif.bridges) {
        LogPass("%s Operation %s field Verified (%u >= %u PCIe Downstream Bridges in VIF).", name, kTotalField, total,
                vif.bridges);
    } else {
        LogRequirementFailure(REQ_DEVICE_ENTRIES, "%s Operation %s = %u (VIF reported %u PCIe Downstream Bridges)", name,
                              kTotalField, total, vif.bridges);
    }
    if (IndexOf(result) == 0)
        LogPass(kVerifiedValue, name, kIndexField, 0u);
    else
        LogRequirementFailure(REQ_FIRST_ENTRY, "%s Operation %s = %u (expected 0)", name, kIndexField, IndexOf(result));
    FlushOutput(true);
    // True means the sequence can go on, not that the checks passed: a wrong total or index is
    // logged above and the later executions still take place.
    return true;
}

// Checks one execution after the first, where i is the index the router should have reached and
// total is the count the first execution reported. Wrong values are logged and the sequence goes
// on; missing metadata or a missing command word aborts.
void LaterExecution(const AccessCommand& result, unsigned i, unsigned total, EUSB4Version version, const char* name)
{
    if (!result.m_hasMetadata)
        Abort(kMetadataFailed);
    if (TotalOf(result) == total)
        LogPass(kVerifiedValue, name, kTotalField, total);
    else
        LogRequirementFailure(REQ_FIELDS, "%s Operation %s = %u (expected %u)", name, kTotalField, TotalOf(result),
                              total);
    if (IndexOf(result) == i)
        LogPass(kVerifiedValue, name, kIndexField, i);
    else
        LogRequirementFailure(REQ_NEXT_ENTRY, "%s Operation %s = %u (expected %u)", name, kIndexField, IndexOf(result),
                              i);
    if (!result.m_hasCommand)
        Abort(kCommandFailed);
    routerops::CheckOperationStatus(result, kOperation, REQ_FIELDS);
    routerops::CheckRopCompletion(result, version);
}

// Takes the execution made after the last entry. With 3 entries the indexes run 0, 1, 2, and this
// one must report 0 again.
void WrapAround(const AccessCommand& result, const char* name)
{
    if (!result.m_hasMetadata)
        Abort(kMetadataFailed);
    if (IndexOf(result) == 0) {
        LogPass(kVerifiedValue, name, kIndexField, 0u);
    } else {
        LogRequirementFailure(REQ_INDEX_RANGE, "%s Operation %s = %u (expected 0)", name, kIndexField,
                              IndexOf(result));
        // The same wrong index breaks a second requirement, which is recorded without repeating
        // the message.
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_WRAP);
    }
    FlushOutput(true);
}

// Each PCIe downstream adapter of the router once among the collected entries.
void CheckCoverage(const CSafeString& route, const std::vector<std::uint8_t>& collected)
{
    for (const AdapterListEntry& entry : getAdapterList(route, false, false)) {
        if (entry.m_type != ADAPTER_TYPE_PCIE_DOWN)
            continue;
        // Widened to unsigned to match the %u in the messages; the count below compares the field
        // itself.
        const unsigned adapter = entry.m_adapter;
        OpsLog().Info("\nVerifying that Downstream PCIe Adapter %u has an associated entry in PCIe Downstream mapping...",
                      adapter);
        const auto count = std::count(collected.begin(), collected.end(), entry.m_adapter);
        if (count == 0)
            OpsLog().Fail("Unable to find an entry for Downstream PCIe Adatper %u in PCIe Downstream mapping.", adapter);
        // Starts from the full count and stops at 1, giving one failure per surplus entry: a count
        // of 3 logs two.
        for (auto extra = count; extra > 1; --extra)
            OpsLog().Fail("Found multiple entries for Downstream PCIe Adatper %u in PCIe Downstream mapping.", adapter);
        if (count > 0)
            LogPass("Verified that Downstream PCIe Adapter %u has a valid entry in PCIe Downstream mapping.", adapter);
    }
    OpsLog().Info("");
}

// Drives the whole sequence: the first execution fixes the total, the loop covers indexes 1 to
// total - 1, and one more execution tests the return to entry 0. Adapter numbers are gathered
// along the way and compared with the router's adapter list at the end.
void RunMapping(SETUP_TYPE type, const CSafeString& route, const VifCounts& vif, EUSB4Version version)
{
    const CSafeString name = OpcodeName(kOperation);
    OpsLog().Info("Initiating GET_PCIE_DOWNSTREAM_MAPPING Operation...");
    FlushOutput(true);
    CRouterAccess router(RouteString(route.get()));
    CRouterAccess::OperationData data{};
    // No entry number is passed, because the router moves its own index on with each execution. An
    // additional call anywhere in the sequence would shift the indexes the checks expect. The
    // lambda writes into the shared data buffer, so an entry has to be collected before the next
    // call replaces it.
    const auto execute = [&] { return router.GetPCIeDownstreamEntryMapping(data, route.get(), 0, ALLOW_FAIL_NONE); };
    const AccessCommand first = execute();
    if (!FirstExecution(first, type, vif, name.get()))
        return;
    const unsigned total = TotalOf(first);
    std::vector<std::uint8_t> collected;
    CollectAdapter(data, collected);
    // A total of 0 or 1 skips the loop, and the next execution is then already the one expected to
    // report index 0.
    for (unsigned i = 1; i < total; ++i) {
        OpsLog().Info("");
        OpsLog().Info("Initiating GET_PCIE_DOWNSTREAM_MAPPING Operation %u of %u...", i, total);
        FlushOutput(true);
        // The argument is evaluated first, so by the time the checks return, data holds this
        // execution's entry and is ready for collecting.
        LaterExecution(execute(), i, total, version, name.get());
        CollectAdapter(data, collected);
    }
    OpsLog().Info("");
    OpsLog().Info("Initiating GET_PCIE_DOWNSTREAM_MAPPING Operation...");
    FlushOutput(true);
    // This entry is deliberately left out of the collection: it is entry 0 again, and adding it
    // would make its adapter look like a duplicate.
    WrapAround(execute(), name.get());
    CheckCoverage(route, collected);
}

void Run(SETUP_TYPE type, const CVendorInfoFile& vif, std::uint8_t routerIndex, AnalyzerUsageType usage,
         std::uint16_t segment)
{
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.015");
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer, segment);
    const EUSB4Version version = ConnectionManager::getUSB4Version(routes.rut);
    OpsLog().Info("");
    // Has to come before the path is built, since the tunnelling flag decides whether there is a
    // path at all.
    const VifCounts counts = ReadVif(type, routes.rut, vif, routerIndex);
    PathRecords records;
    if (counts.tunnelling)
        SetUpPath(type, usage, routes, records);
    else
        OpsLog().Info("UUT does not support PCIe Tunneling.\n");
    FlushOutput(true);
    // Created after SetUpPath so that it receives the completed records, and before the operation
    // runs so that it is in place if a check aborts by exception.
    CTestCleanerPCIePath pathGuard{counts.tunnelling, type,           routes.rut,        routes.partner,
                                   records.path,      records.hostHop, TEARDOWN_BOTH_ENDS};
    OpsLog().Info("");
    RunMapping(type, routes.rut, counts, version);
    // Also reached when the router does not support the operation, because RunMapping then simply
    // returns. The teardown uses the guard's own records.
    if (counts.tunnelling) {
        tearDownPCIePath(type, routes.rut, routes.partner, pathGuard.m_pathAdapters, pathGuard.m_hostHopAdapters,
                         TEARDOWN_BOTH_ENDS);
        // The path is gone at this point; the flag tells the guard so before it leaves scope.
        pathGuard.m_pathUp = false;
    }
    analyzer.backgroundCheck(type, "TD 8.015");
}

} // namespace td_8_015

// Takes wide integers from the caller and cuts them to the width the types need: 32 bits for the
// setup, 8 for the usage and the router index, 16 for the segment. A usage word of 0x102 therefore
// arrives as 2.
extern "C" bool TD_8_015_GetPCIeDownstreamMappingOperationTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                                std::uint64_t routerIndex, std::uint64_t usageWord,
                                                                std::uint64_t segment)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    // Static state shared with the PCIeServices calls, so it is set before the test body starts.
    PCIeServices::m_PCIEDownstreamSegmentNum = static_cast<std::uint16_t>(segment);
    return routerops::RunRouterOpsTest("TD 8.015 Get PCIe Downstream Entry Mapping Operation Test", [&] {
        // Tested inside the lambda so that the exception is raised under RunRouterOpsTest instead
        // of directly in a function with C linkage.
        if (!vif)
            throw ZelRunTimeException("No VIF loaded.", TEST_STATUS_ABORT);
        td_8_015::Run(type, *vif, static_cast<std::uint8_t>(routerIndex), usage, static_cast<std::uint16_t>(segment));
    });
}
