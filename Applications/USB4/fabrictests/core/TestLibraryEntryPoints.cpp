/*
 * Starts and ends a USB4 test suite through C-callable functions that turn errors into log entries
 * and a result of 1 or 0. An initialisation makes sure a helper exists, lets the user choose a VIF
 * if asked, shows the library versions and, except in the NoCM form, initialises the HAL. The
 * loaded VIF is handed to the suite through its container and owned there until a clean-up takes
 * it back and deletes it. Between the two, the look-ups write component indexes taken from that
 * VIF into suite variables. The helper is shared state, created on demand and removed by the
 * clean-ups.
 */
#include "fabrictests/core/TestLibraryEntryPoints.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/startup/CommonInit.h"
#include "conformkit/startup/Versions.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "driverflip/Driverflip.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabrictests/procedures/VIFPrompts.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/FileCopy.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

constexpr const char* kSuiteTitle = "USB4 Tarnwick";
// The libraries whose versions a suite's log shows, this one among them.
constexpr const char* kBannerLibraries[] = {"driverflip", "kestrellib", "fabrictests", "fabricsvc", "tracelink"};
constexpr const char* kThisLibrary = "fabrictests";
// The bound handed to the segment prompt. It fits the 16-bit output, so an answer up to 256
// survives the narrowing there.
constexpr std::uint16_t kMaxSegment = 256;
// The VIF component kinds a suite chooses from.
constexpr std::uint8_t kRouterComponent = 0;
constexpr std::uint8_t kPortComponent = 2;

// The caller owns the returned object and must pass it to EnsureHelperWithPointers, which either
// gives it to the helper or deletes it.
UsbZelPointers* beginTestSuite()
{
    Common_InitTestSuite(kSuiteTitle, nullptr);
    Log().Write(LOG_TYPE_PRINT_ONLY | LOG_TYPE_NO_NEWLINE, Normal, ZelLogger::m_sDefaultInfoFormat, "\n");
    return new UsbZelPointers{};
}

void DisplayVersions()
{
    for (const char* library : kBannerLibraries)
        Common_DisplayFileCmakeVersion(library, true);
    Common_InitializeApplicationVersions(kThisLibrary, true);
}

// Returns a VIF that the caller must delete, or null once the reason is logged. A null result is
// not an exception: loading errors derived from std::exception end here.
CVendorInfoFile* selectVendorInfoFile()
{
    const std::optional<CSafeString> path =
        CAppState::UserInput()->PickSingleVIF("Select the Vendor Info File for the Device Under Test", "", "");
    // No answer and an empty path both count as no selection.
    if (!path || path->empty()) {
        // The console asks nobody: its VIF comes from the command line, and a newcomer needs the option's name.
        if (CAppState::UIType() == AppUITypeCommandLine)
            Log().Abort("Vendor Info File not selected. The console takes the VIF from its command line: -vif <file> "
                        "(for make run: VIF=<file>).");
        else
            Log().Abort("Vendor Info File not selected.");
        return nullptr;
    }
    // Holds the VIF while the copying and logging below can still throw, so that a half-finished
    // load is freed. Ownership leaves it only at the release on the last line.
    std::unique_ptr<CVendorInfoFile> vif;
    try {
        Log().Info("Loading fields from VIF: %s", path->get());
        vif = std::make_unique<CVendorInfoFile>(path->get());
        // A VIF that cannot be copied into the results is still used.
        if (!CAppState::TestSuiteLog()->CopyToLogDir(path->get(), ECopyFailType::ReturnEmpty))
            Log().Error("Failed to copy VIF file into result directory.");
        Log().Write(TEST_STATUS_PASS, Verbose, "%s loaded.", path->get());
    } catch (const std::exception& e) {
        Usb4Helper()->PrintStdExceptionMessage(e, true);
        return nullptr;
    }
    return vif.release();
}

void cleanupVIF(CVendorInfoFile*& holder)
{
    Log().Write(TEST_STATUS_PASS, Detailed, "Clean up VIF...");
    // A suite that ran without a VIF comes through here with null, which is logged and is no
    // error.
    if (holder == nullptr) {
        Log().Write(TEST_STATUS_PASS, Verbose, "NULL VIF Pointer Container.");
        return;
    }
    Log().Write(TEST_STATUS_PASS, Detailed, "Cleaning up VIF.");
    delete holder;
    holder = nullptr;
}

// The helper a suite works with: the existing one while it holds test pointers.
void EnsureHelperWithPointers(UsbZelPointers* pointers)
{
    // The creation test comes first so that Usb4Helper() is asked for its pointers only when a
    // helper exists. A helper without pointers, such as one made by EnsureHelper, is initialised
    // again with these; a helper that has some keeps them, and the new object is deleted as
    // surplus. Either way the caller must not use its pointer afterwards.
    if (!Usb4HelperCreated() || Usb4Helper()->Pointers() == nullptr)
        InitUsb4Helper(pointers, RUNNING_TEST_SUITE_INIT);
    else
        delete pointers;
}

void EnsureHelper(RunningTest running)
{
    if (!Usb4HelperCreated())
        InitUsb4Helper(nullptr, running);
}

// The VIF part of an initialisation; false after logging why.
bool ChooseVif(bool selectVif, CVendorInfoFile** vifContainer, const char* missingContainer)
{
    // Four cases: with a container, it is set to null first, so a failed or unrequested selection
    // leaves null rather than an old address; with selection on, it then receives the new VIF.
    // Without a container, a requested selection fails, as there is nowhere to put the result,
    // while no selection is a plain success.
    if (vifContainer != nullptr) {
        *vifContainer = nullptr;
        if (selectVif) {
            *vifContainer = selectVendorInfoFile();
            if (*vifContainer == nullptr) {
                Log().Abort(CFormattedString("No Vendor Info File selected.").Text());
                return false;
            }
        }
    } else if (selectVif) {
        Log().Abort(CFormattedString("%s", missingContainer).Text());
        return false;
    }
    return true;
}

// The common tail of the normal and the USB3 tunnelled initialisation. It takes over the pointers
// before the first step that can fail, so no early return has to free them. When the HAL fails, a
// VIF already chosen stays in the container for the clean-up to delete.
std::uint32_t DoUSB4Init(bool selectVif, CVendorInfoFile** vifContainer, UsbZelPointers* pointers)
{
    EnsureHelperWithPointers(pointers);
    if (!ChooseVif(selectVif, vifContainer, "Internal error: NULL VIF Pointer container."))
        return 0;
    ZelHelper_DisplayCommonXhciDllVersions();
    DisplayVersions();
    try {
        // Results from 0 to 0x3FFFFFFF pass; 0x40000000, where one of the top two bits is set, and
        // everything above it end the initialisation.
        if (HALInit(0) > 0x3FFFFFFF) {
            Log().Abort("HAL Initialization failed.");
            return 0;
        }
    } catch (const std::exception& e) {
        Usb4Helper()->PrintStdExceptionMessage(e, true);
        return 0;
    } catch (TEST_STATUS status) {
        // A bare TEST_STATUS is not a std::exception, so it needs its own handler. Abort is
        // combined into the thrown status before it is reported.
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Initialization failed.  Aborting test suite.",
                                               true);
        return 0;
    }
    return 1;
}

// Takes the VIF out of the container, leaving it null.
CVendorInfoFile* TakeVif(CVendorInfoFile** vifContainer)
{
    if (vifContainer == nullptr)
        return nullptr;
    // The suite's variable is cleared before the object is deleted, so a second clean-up with the
    // same container finds null and does not delete the VIF twice.
    CVendorInfoFile* vif = *vifContainer;
    *vifContainer = nullptr;
    return vif;
}

// Removes the helper however the clean-up ends.
struct HelperRemoval
{
    ~HelperRemoval()
    {
        // The helper may already be gone, since DoUSB4Cleanup removes it itself when it runs to
        // its end; the check leaves this guard with work only when that function was left early.
        if (CAppState::HelperCreated())
            CAppState::RemoveHelper();
    }
};

// The helper must exist before the HAL is released and must outlast the VIF clean-up, so it is
// ensured first and removed last. A std::exception from the release is only logged, and the VIF is
// still deleted; a thrown TEST_STATUS passes through to the caller.
void DoUSB4Cleanup(CVendorInfoFile** vifContainer)
{
    EnsureHelper(RUNNING_TEST_SUITE_CLEANUP);
    CVendorInfoFile* vif = TakeVif(vifContainer);
    try {
        HALRelease();
    } catch (const std::exception& e) {
        Log().Write(TEST_STATUS_ERROR, Verbose, "Unable to clean up USB4 Test:\n  message: %s", e.what());
    }
    cleanupVIF(vif);
    Log().Write(TEST_STATUS_PASS, Diagnostic, "\nRunning ExitGroup function: %s.", "DoUSB4Cleanup");
    CAppState::RemoveHelper();
}

// The start both VIF look-ups share: the result to return at once, or nothing
// when the look-up goes on (out then holds the value for none).
template <typename T>
std::optional<std::uint32_t> CheckVifArguments(std::uint64_t enable, const CVendorInfoFile* vif, T* out, T none,
                                               const char* missingOut)
{
    // Only the low 8 bits of the word count: 1 enables the look-up, while 0x100 becomes 0 and
    // leaves it off.
    const bool enabled = static_cast<std::uint8_t>(enable) != 0;
    // A missing output is an error only when a result was wanted. A disabled look-up succeeds
    // without it, so a suite can call the entry point unconditionally.
    if (out == nullptr) {
        if (enabled)
            Log().Abort("%s", missingOut);
        return enabled ? 0 : 1;
    }
    *out = none;
    // By now the output already holds the value for none, so both the disabled case and the null
    // VIF below leave a defined result.
    if (!enabled)
        return 1;
    if (vif == nullptr) {
        Log().Abort("Invalid VIF: NULL pointer.");
        return 0;
    }
    return std::nullopt;
}

} // namespace

extern "C" {

// The last two words are accepted to fit the call's form but are not read. The selection flag is
// cut to 8 bits before it is tested.
std::uint32_t USB4Init(std::uint64_t selectVif, CVendorInfoFile** vifContainer, std::uint64_t,
                       std::uint64_t)
{
    Log().Info("Initialize Test Suite...");
    UsbZelPointers* pointers = beginTestSuite();
    return DoUSB4Init(static_cast<std::uint8_t>(selectVif) != 0, vifContainer, pointers);
}

// Differs from USB4Init in that it makes no HAL call. Its counterpart is USB4CleanupNoCM, which
// releases none.
std::uint32_t USB4InitNoCM(std::uint64_t selectVif, CVendorInfoFile** vifContainer, std::uint64_t, std::uint64_t)
{
    Log().Info("Initialize Test Suite...");
    EnsureHelperWithPointers(beginTestSuite());
    if (!ChooseVif(static_cast<std::uint8_t>(selectVif) != 0, vifContainer,
                   "DoUSB4InitNoCM - Internal error: NULL VIF Pointer container."))
        return 0;
    DisplayVersions();
    return 1;
}

std::uint32_t USB4InitUSB3Tunneled(std::uint64_t selectVif, CVendorInfoFile** vifContainer, std::uint64_t,
                                   std::uint64_t controllerType, std::uint64_t testType, std::uint64_t,
                                   std::uint64_t stackName, std::uint64_t hostCount)
{
    // Makes sure a helper exists before the tunnelled set-up starts. It is created without
    // pointers; DoUSB4Init supplies those of the test stack later if the helper still has none.
    EnsureHelper(RUNNING_TEST_SUITE_INIT);
    // Each word is narrowed to its parameter's width before it becomes an enum value, so stray
    // upper bits are dropped: 0x102 arrives as 2.
    InitializeTunneledDriverflip(static_cast<SwitchControllerType>(static_cast<std::uint8_t>(controllerType)));
    UsbZelPointers* pointers =
        InitializeTestStack(static_cast<TS_STACK_NAME>(static_cast<std::uint8_t>(stackName)),
                            static_cast<EZelTestTypes>(static_cast<std::uint32_t>(testType)),
                            static_cast<TS_HOST_COUNT>(static_cast<std::uint8_t>(hostCount)));
    if (pointers == nullptr) {
        Log().Abort("Test Stack Initialization failed.");
        return 0;
    }
    return DoUSB4Init(static_cast<std::uint8_t>(selectVif) != 0, vifContainer, pointers);
}

// The output is written only after the prompt has returned an answer. On every path that returns 0
// the suite's variable keeps its former value.
std::uint32_t USB4InitGetPCIeSegmentNumber(std::uint16_t* segmentOut)
{
    if (segmentOut == nullptr) {
        Log().Abort("Internal error: NULL segment number pointer.");
        return 0;
    }
    try {
        FlushOutput(true);
        std::uintptr_t answer = 0;
        CAppState::UserInput()->GetInteger(EUIMode::Modal, 0xFFFFFFFF, "Enter PCIe Entry Mapping Segment Num:", "",
                                           &answer, ENumericBase::Decimal, true, kMaxSegment, 0, "", "",
                                           gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        *segmentOut = static_cast<std::uint16_t>(answer);
        Log().Info("Using PCIe Segment Number %u for PCIe Tunneling.", unsigned(answer));
        return 1;
    } catch (TEST_STATUS status) {
        // Both handlers report through the helper and then fall out of the try block to the common
        // failure result.
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& e) {
        Usb4Helper()->PrintStdExceptionMessage(e, true);
    }
    return 0;
}

// Returns 1 with the index at -1 when the look-up is disabled or the component kind is neither
// router nor port. Callers must therefore check the index as well as the result.
std::uint32_t USB4SelectVIFContainerIndex(std::uint64_t enable, CVendorInfoFile* vif, std::uint64_t componentKind,
                                          std::int32_t* indexOut, std::uint64_t setupType)
{
    if (const std::optional<std::uint32_t> result =
            CheckVifArguments(enable, vif, indexOut, -1, "Invalid Component Index Pointer: NULL."))
        return *result;
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    try {
        switch (static_cast<std::uint8_t>(componentKind)) {
        case kRouterComponent: {
            const std::uint32_t index = getVIFRouterWithPrompt(*vif);
            Log().Info("Using VIF Router %u for test.", index);
            *indexOut = static_cast<std::int32_t>(index);
            return 1;
        }
        case kPortComponent: {
            // Stays at all ones when the set-up type matches neither group below. Converted to the
            // signed output this is -1, the same value as no component, and the call still
            // succeeds.
            std::uint32_t index = 0xFFFFFFFF;
            if (isHostDFPSetupType(type) || isHubDFPSetupType(type))
                index = getVIFDFPComponentWithPrompt(*vif);
            else if (isDeviceUFPSetupType(type) || isHubUFPSetupType(type))
                index = getVIFUFPComponentWithPrompt(*vif);
            Log().Info("Using VIF Port %u for test.", index);
            *indexOut = static_cast<std::int32_t>(index);
            return 1;
        }
        default:
            return 1;
        }
    } catch (const std::exception&) {
        // The output still holds the -1 stored by CheckVifArguments, because it is assigned only
        // after the prompt has returned.
        Log().Abort("Required VIF not selected.  Exiting test suite.");
        return 0;
    }
}

std::uint32_t USB4GetVIFRouterIndexForPort(std::uint64_t enable, CVendorInfoFile* vif, std::uint64_t portIndex,
                                           std::uint16_t* routerIndexOut)
{
    // The type is named explicitly because the literal 0xFFFF is an int and would clash with the
    // 16-bit output when the template argument is deduced.
    if (const std::optional<std::uint32_t> result = CheckVifArguments<std::uint16_t>(
            enable, vif, routerIndexOut, 0xFFFF, "Invalid Port Index Pointer: NULL."))
        return *result;
    const auto port = static_cast<std::uint16_t>(portIndex);
    try {
        const std::optional<std::uint32_t> router =
            getVIFComponentNumericValue(*vif, port, "vif:USB4_Router_Index", TEST_STATUS_FAIL);
        // A missing field gives no value rather than an exception. The output then remains 0xFFFF,
        // the mark for no router.
        if (!router) {
            Log().Abort("Unable to find Router %u in the VIF", unsigned(port));
            return 0;
        }
        *routerIndexOut = static_cast<std::uint16_t>(*router);
        Log().Info("Using VIF Router %u for test.", unsigned(*routerIndexOut));
        return 1;
    } catch (const std::exception&) {
        Log().Abort("Required VIF not selected.  Exiting test suite.");
        return 0;
    }
}

std::uint32_t USB4ClearVIFContainerIndex(std::uint64_t, std::int32_t* indexInOut)
{
    Log().Write(TEST_STATUS_PASS, Detailed, "Clean up VIF component...");
    // A null pointer is accepted, and the result is success in both cases.
    if (indexInOut != nullptr)
        *indexInOut = -1;
    return 1;
}

std::uint32_t USB4Cleanup(CVendorInfoFile** vifContainer)
{
    Log().Info("Cleaning up Test Suite...");
    // Declared before the clean-up so that its destructor also runs when DoUSB4Cleanup throws.
    HelperRemoval removal;
    DoUSB4Cleanup(vifContainer);
    return 1;
}

std::uint32_t USB4CleanupNoCM(CVendorInfoFile** vifContainer)
{
    Log().Info("Cleaning up Test Suite...");
    // The VIF is taken out of the container before anything else here that might throw, so the
    // suite is not left with the address of an object being deleted.
    CVendorInfoFile* vif = TakeVif(vifContainer);
    EnsureHelper(RUNNING_TEST_SUITE_CLEANUP);
    cleanupVIF(vif);
    Log().Write(TEST_STATUS_PASS, Diagnostic, "\nRunning ExitGroup function: %s.", "DoUSB4CleanupNoCM");
    core::Core_Reinitialize(false);
    CAppState::RemoveHelper();
    return 1;
}

std::uint32_t USB4CleanupUSB3Tunneled(CVendorInfoFile** vifContainer)
{
    Log().Info("Cleaning up Test Suite (USB3 tunneled)...");
    EnsureHelper(RUNNING_TEST_SUITE_CLEANUP);
    const char* failure = nullptr;
    std::string text;
    try {
        // The tunnelled driverflip is cleaned up only after the HAL has been released and the VIF
        // deleted.
        DoUSB4Cleanup(vifContainer);
        CleanupDriverflipTunneled();
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, from which bad_alloc derives.
        // Running out of memory is passed on to the caller once the helper is removed; the other
        // failures handled below become a warning.
        if (CAppState::HelperCreated())
            CAppState::RemoveHelper();
        throw;
    } catch (TEST_STATUS) {
        failure = "Cleanup routine failed.";
    } catch (const std::exception& e) {
        // The message is copied because the exception, and the text what() points to, ends with
        // the handler. The pointer then refers to this copy, which must stay unchanged until the
        // report below.
        text = e.what();
        failure = text.c_str();
    }
    // The suite's helper is gone by now, so the failure goes to the log
    // directly, in the form the helper's exception report gives it.
    if (failure != nullptr) {
        Log().Write(TEST_STATUS_PASS, "");
        Log().Write(TEST_STATUS_PASS, "...skipping test steps...");
        Log().Write(TEST_STATUS_WARNING, "  Status: %s (0x%08X):\n    %s", "WARNING", TEST_STATUS_WARNING, failure);
    }
    // A helper can still exist here if DoUSB4Cleanup was left early, for example by a TEST_STATUS
    // thrown from HALRelease.
    if (CAppState::HelperCreated())
        CAppState::RemoveHelper();
    // Success is returned even after a logged failure, which therefore shows only as a warning in
    // the log.
    return 1;
}

} // extern "C"
