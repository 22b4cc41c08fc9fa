// TD 8.014: Get NVM Sector Size, NVM Read, NVM Set Offset and DROM Read on the
// router under test; each supported where the router must support it, its
// status and metadata the allowed ones, a version 2 router's completion
// notified; then the whole DROM checked (DromVerification).
#include "fabrictests/routerops/DromVerification.h"
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <array>
#include <utility>

namespace td_8_014 {

using routerops::kOnsField;
using routerops::kStatusField;
using routerops::OpsLog;

constexpr auto REQ_SECTOR_SIZE_SUPPORTED = USB4AssertionOf("8.3.1.2.6.1");
constexpr auto REQ_SECTOR_SIZE_FIELDS = USB4AssertionOf("8.3.1.2.6.2");
constexpr auto REQ_READ_SUPPORTED = USB4AssertionOf("8.3.1.2.4.1");
constexpr auto REQ_READ_FIELDS = USB4AssertionOf("8.3.1.2.4.2");
constexpr auto REQ_SET_OFFSET_SUPPORTED = USB4AssertionOf("8.3.1.2.1.1");
constexpr auto REQ_SET_OFFSET_FIELDS = USB4AssertionOf("8.3.1.2.1.2");
constexpr auto REQ_DROM_SUPPORTED = USB4AssertionOf("8.3.1.2.5.1");
constexpr auto REQ_DROM_FIELDS = USB4AssertionOf("8.3.1.2.5.2");
constexpr auto REQ_DROM_ADD_IN_CARD = USB4AssertionOf("8.3.1.2.5.3");

constexpr std::uint8_t kStatusNvmNotImplemented = 2;
constexpr std::uint32_t kSectorSizeMask = 0xFFFFFF;
// DROM Read of four dwords from offset 0: the metadata the router echoes.
constexpr std::uint8_t kDromReadDwords = 4;
constexpr std::uint32_t kDromReadMetadata = 0x00020000;
constexpr char kSectorSizeField[] = "Get NVM Sector Size Sector Size";
constexpr char kNvmOffsetField[] = "NVM Set Offset NVM Offset";
constexpr char kAsExpected[] = "as expected";
constexpr char kNotCompleted[] = "%s operation did not complete.  Skipping...";
constexpr char kNoMetadata[] = "Could not read metadata for %s operation.";
constexpr char kStatusLine[] = "%s operation %s = 0x%x (%s)";
constexpr char kStatusVerified[] = "%s:%s field Verified.";
constexpr char kSupported[] = "%s Supported (%s = %ub).";
constexpr char kInvalidStatus[] = "Invalid status for %s operation: Expected 0x%x (%s).";

// Each operation's part in the banners.
constexpr std::array<std::pair<ERouterOpcode, unsigned>, 4> kParts{{
    {ROP_GET_NVM_SECTOR_SIZE, 1},
    {ROP_NVM_READ, 2},
    {ROP_NVM_SET_OFFSET, 3},
    {ROP_DROM_READ, 4},
}};

unsigned PartOf(ERouterOpcode opcode)
{
    for (const auto& [known, part] : kParts)
        if (known == opcode)
            return part;
    return 0;
}

// Hubs and devices tested at their upstream-facing port must support the NVM operations.
bool DeviceRouterSetup(SETUP_TYPE type) { return type == AN_HUB_UFP2 || type == AN_DEV_UFP1; }

TEST_STATUS PassUnless(bool failed) { return failed ? TEST_STATUS_ERROR : TEST_STATUS_PASS; }

CSafeString StatusName(std::uint8_t status, ERouterOpcode opcode)
{
    return CRouterAccess::RouterOpStatusName(status, opcode);
}

// The state the four parts share.
struct NvmRun {
    SETUP_TYPE type;
    EUSB4Version version;
    CSafeString route;
    CRouterAccess router;
};

CSafeString Banner(ERouterOpcode opcode)
{
    const CSafeString name = OpcodeName(opcode);
    routerops::PartBanner("\nStarting Part %u \xE2\x80\x93 %s Verification...", PartOf(opcode), name.get());
    return name;
}

// Part 1. False when Parts 2 and 3 are skipped.
bool SectorSize(NvmRun& run)
{
    constexpr ERouterOpcode opcode = ROP_GET_NVM_SECTOR_SIZE;
    const CSafeString name = Banner(opcode);
    const AccessCommand result = run.router.GetNvmSectorSize(run.route.get(), 0, ALLOW_FAIL_NONE);
    if (!result.m_hasCommand) {
        OpsLog().Abort(kNotCompleted, name.get());
        return false;
    }
    const bool mandatory = DeviceRouterSetup(run.type);
    if (routerops::OperationNotSupported(result)) {
        OpsLog().Write(PassUnless(mandatory), "%s Operation Not Supported (%s = %ub). Skipping to Part 4... ",
                       name.get(), kOnsField, 1u);
        if (mandatory)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_SECTOR_SIZE_SUPPORTED);
        FlushOutput(true);
        return false;
    }
    LogPass("%s Operation Supported (%s = %ub).", name.get(), kOnsField, 0u);
    const std::uint8_t status = routerops::OperationStatus(result);
    const bool allowed = status == 0 || status == kStatusNvmNotImplemented;
    OpsLog().Write(PassUnless(!allowed), kStatusLine, name.get(), kStatusField, unsigned(status),
                   StatusName(status, opcode).get());
    if (!allowed) {
        LogRequirementFailure(REQ_SECTOR_SIZE_FIELDS, "Invalid status for %s operation: Expected 0x%x (%s) or 0x%x (%s)).",
                              name.get(), 0u, StatusName(0, opcode).get(), unsigned(kStatusNvmNotImplemented),
                              StatusName(kStatusNvmNotImplemented, opcode).get());
        FlushOutput(true);
    } else {
        LogPass(kStatusVerified, name.get(), kStatusField);
        FlushOutput(true);
        if (status == kStatusNvmNotImplemented) {
            OpsLog().Info("This product does not implement NVM. Skipping to Part 4...");
            return false;
        }
    }
    if (!result.m_hasMetadata) {
        OpsLog().Abort(kNoMetadata, name.get());
        return true;
    }
    const unsigned size = result.m_metadata & kSectorSizeMask;
    OpsLog().Write(PassUnless(size == 0), "Sector Size: 0x%X (%u byte%s)", size, size, size == 1 ? "" : "s");
    if (size > 0)
        LogPass(kStatusVerified, name.get(), kSectorSizeField);
    else
        LogRequirementFailure(REQ_SECTOR_SIZE_FIELDS, "Sector size must be greater than 0.");
    routerops::CheckRopCompletion(result, run.version);
    return true;
}

// Part 2.
void NvmRead(NvmRun& run)
{
    constexpr ERouterOpcode opcode = ROP_NVM_READ;
    const CSafeString name = Banner(opcode);
    CRouterAccess::OperationData data{};
    const AccessCommand result = run.router.NvmRead(data, 0, 0, run.route.get(), 0, ALLOW_FAIL_NONE);
    const bool mandatory = DeviceRouterSetup(run.type);
    if (!result.m_hasCommand) {
        OpsLog().Abort(kNotCompleted, name.get());
    } else if (routerops::OperationNotSupported(result)) {
        if (mandatory)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_READ_SUPPORTED);
        OpsLog().Write(PassUnless(mandatory), "%s operation Not Supported (%s = %ub). Skipping to part 3... ",
                       name.get(), kOnsField, 1u);
        FlushOutput(true);
    } else {
        LogPass(kSupported, name.get(), kOnsField, 0u);
        const std::uint8_t status = routerops::OperationStatus(result);
        OpsLog().Write(PassUnless(status != 0), kStatusLine, name.get(), kStatusField, unsigned(status),
                       StatusName(status, opcode).get());
        if (status != 0)
            LogRequirementFailure(REQ_READ_FIELDS, kInvalidStatus, name.get(), 0u, StatusName(0, opcode).get());
        else
            OpsLog().Info(kStatusVerified, name.get(), kStatusField);
        if (!result.m_hasMetadata)
            OpsLog().Abort(kNoMetadata, name.get());
        else if (result.m_metadata == 0)
            OpsLog().Info("%s metadata returned: 0x%08X (%s).", name.get(), 0u, kAsExpected);
        else
            LogRequirementFailure(REQ_READ_FIELDS, "%s metadata returned: 0x%08X (%s).", name.get(), result.m_metadata,
                                  CFormattedString("Expected: 0x%X", 0u).Text());
    }
    routerops::CheckRopCompletion(result, run.version);
}

// Part 3.
void NvmSetOffset(NvmRun& run)
{
    constexpr ERouterOpcode opcode = ROP_NVM_SET_OFFSET;
    const CSafeString name = Banner(opcode);
    const AccessCommand result = run.router.NvmSetOffset(0, run.route.get(), 0, ALLOW_FAIL_NONE);
    const bool mandatory = DeviceRouterSetup(run.type);
    if (!result.m_hasCommand) {
        OpsLog().Abort("%s operation did not complete.  Skipping to part 4...", name.get());
    } else if (routerops::OperationNotSupported(result)) {
        if (mandatory)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_SET_OFFSET_SUPPORTED);
        OpsLog().Write(PassUnless(mandatory), "%s operation Not Supported (%s = %ub). Skipping... ", name.get(),
                       kOnsField, 1u);
    } else {
        LogPass(kSupported, name.get(), kOnsField, 0u);
        const std::uint8_t status = routerops::OperationStatus(result);
        OpsLog().Write(PassUnless(status != 0), kStatusLine, name.get(), kStatusField, unsigned(status),
                       StatusName(status, opcode).get());
        if (status != 0) {
            LogRequirementFailure(REQ_SET_OFFSET_FIELDS, kInvalidStatus, name.get(), 0u, StatusName(0, opcode).get());
        } else {
            LogPass(kStatusVerified, name.get(), kStatusField);
            const unsigned offset = result.m_metadata;
            if (!result.m_hasMetadata) {
                OpsLog().Abort(kNoMetadata, name.get());
            } else if (offset == 0) {
                OpsLog().Info("%s metadata returned: 0x%X (%u) (%s).", name.get(), 0u, 0u, kAsExpected);
            } else {
                OpsLog().Error("%s metadata returned: 0x%X (%u) (%s).", name.get(), offset, offset,
                               CFormattedString("Expected: 0x%X (%u)", 0u, 0u).Text());
                LogRequirementFailure(REQ_SET_OFFSET_FIELDS, "%s = 0x%x  (Expected 0x%x)", kNvmOffsetField, offset, 0u);
            }
        }
    }
    routerops::CheckRopCompletion(result, run.version);
}

// Part 4, then the DROM's contents.
void DromRead(NvmRun& run, const CVendorInfoFile& vif, std::uint8_t routerIndex)
{
    constexpr ERouterOpcode opcode = ROP_DROM_READ;
    const CSafeString name = Banner(opcode);
    OpsLog().Info("Checking Field %s to see if UUT is a USB4 Host add-in card...", "vif:USB4_Host_Is_Standalone_AIC");
    const bool addInCard = IsAicPerVif(vif);
    OpsLog().Info("UUT is USB4 Host add-in card: %s", addInCard ? "YES" : "NO");
    CRouterAccess::OperationData data{};
    const AccessCommand result = run.router.DromRead(data, 0, kDromReadDwords, run.route.get(), 0, ALLOW_FAIL_NONE);
    if (!result.m_hasCommand) {
        OpsLog().Abort(kNotCompleted, name.get());
        return;
    }
    if (routerops::OperationNotSupported(result)) {
        const bool mandatory = DeviceRouterSetup(run.type) || addInCard;
        if (mandatory)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_DROM_SUPPORTED);
        if (addInCard)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_DROM_ADD_IN_CARD);
        OpsLog().Write(PassUnless(mandatory), "%s operation Not Supported (%s = %ub). Exiting Test... ", name.get(),
                       kOnsField, 1u);
        FlushOutput(true);
        return;
    }
    LogPass(kSupported, name.get(), kOnsField, 0u);
    const std::uint8_t status = routerops::OperationStatus(result);
    OpsLog().Write(PassUnless(status != 0), kStatusLine, name.get(), kStatusField, unsigned(status),
                   StatusName(status, opcode).get());
    if (status != 0) {
        LogRequirementFailure(REQ_DROM_FIELDS, "Invalid status for %s operation: Expected 0x%x (%s). Skipping...",
                              name.get(), 0u, StatusName(0, opcode).get());
        OpsLog().Info("DROM test status is not 0x%x (%s). Exiting Test...", 0u, StatusName(0, opcode).get());
        return;
    }
    LogPass("%s field Verified.", kOnsField);
    FlushOutput(true);
    if (!result.m_hasMetadata)
        OpsLog().Abort(kNoMetadata, name.get());
    else if (result.m_metadata == kDromReadMetadata)
        OpsLog().Info("%s metadata returned: 0x%08X (%s).", name.get(), result.m_metadata, kAsExpected);
    else
        LogRequirementFailure(REQ_DROM_FIELDS, "%s metadata returned: 0x%08X (%s).", name.get(), result.m_metadata,
                              CFormattedString("Expected: 0x%08X", kDromReadMetadata).Text());
    routerops::CheckRopCompletion(result, run.version);
    routerops::VerifyDromContents({run.route, run.router, vif, routerIndex, run.type, run.version, addInCard});
}

void Run(SETUP_TYPE type, const CVendorInfoFile& vif, std::uint8_t routerIndex, AnalyzerUsageType usage)
{
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.014");
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer);
    NvmRun run{type, ConnectionManager::getUSB4Version(routes.rut), routes.rut,
               CRouterAccess{RouteString(routes.rut.get())}};
    if (SectorSize(run)) {
        NvmRead(run);
        NvmSetOffset(run);
    }
    DromRead(run, vif, routerIndex);
    analyzer.backgroundCheck(type, "TD 8.014");
}

} // namespace td_8_014

extern "C" bool TD_8_014_NVMOperationsTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t routerIndex,
                                           std::uint64_t usageWord)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return routerops::RunRouterOpsTest("TD 8.014 NVM Operations Test", [&] {
        if (!vif)
            throw ZelRunTimeException("No VIF loaded.", TEST_STATUS_ABORT);
        td_8_014::Run(type, *vif, static_cast<std::uint8_t>(routerIndex), usage);
    });
}
