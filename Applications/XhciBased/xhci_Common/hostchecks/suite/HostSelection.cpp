/*
 * Lets the operator choose the one or two xHCI host controllers for a run, then reports their
 * identity and checks their drivers. ZelHelper_UserSelectHost first selects each controller in
 * turn to describe it, then selects the chosen one or pair for good. The reporting helpers take no
 * controller index for the driver interface: they read whichever one is current in the services
 * object, so selection must come before them. After a two-host run passes the selection stage, the
 * first host is made current again.
 */
#include "hostchecks/suite/HostSelection.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/common/OutputFormats.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/services/XhciTestServices.h"
#include "hostprobe/tree/HostController.h"

#include <string>
#include <vector>

namespace {

// Has the top bit set, so it tests as a failure like other codes, yet differs from the plain
// 0x80000000. It is returned when no controller is found or a choice is not made.
constexpr RETURN_CODE kDeclined = 0x90000000u;
constexpr std::uint32_t kConnectWaitMs = 15000;

struct HostIdentity {
    bool known = false;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint8_t revision = 0;
    std::uint16_t xhciVersion = 0;
};

// Describes the controller whose interface is current, so the caller has to select the right one
// first. With no interface, known stays false.
HostIdentity CurrentIdentity(CXhciTestServices& services)
{
    HostIdentity identity;
    if (CTSInterface* driver = services.GetTSInterface())
        identity.known = (driver->GetHostInfoExt(identity.vendorId, identity.deviceId, identity.revision,
                                                 identity.xhciVersion) &
                          0x80000000u) == 0;
    return identity;
}

// The vendor and device IDs come from the current interface and the host ID from the controller
// argument; the two match only if that controller was just selected. An ID of 0xAB is shown as
// 0x00AB, and the IDs are left out when they cannot be read.
std::string Describe(CXhciTestServices& services, CHostController& controller)
{
    std::string text = "xHCI Host";
    const HostIdentity identity = CurrentIdentity(services);
    if (identity.known)
        text += CFormattedString(":  VID=0x%04X, PID=0x%04X", identity.vendorId, identity.deviceId).Text();
    const char* id = controller.GetHostID();
    text += " (" + std::string(id != nullptr && *id != '\0' ? id : "<unknown host>") + ")";
    return text;
}

// The meta entry and the specification-version line of the current controller.
void ReportCurrent(CXhciTestServices& services, const char* metaKey, const char* versionFormat)
{
    const HostIdentity identity = CurrentIdentity(services);
    AddReportMeta(metaKey, CFormattedString("VID=%4X,PID=%04X", identity.vendorId, identity.deviceId).Text());
    // The high byte is the major version and the low byte is printed in hex: 0x0110 gives 1.10 and
    // 0x0096 gives 0.96.
    const CFormattedString version("%X.%x", identity.xhciVersion >> 8, identity.xhciVersion & 0xFFu);
    Log().Write(TEST_STATUS_PASS, versionFormat, version.Text());
}

// The operator's choice among the descriptions; -1 when none was made.
int Ask(const char* question, const std::vector<CSafeString>& entries)
{
    CUserInput& input = *CAppState::UserInput();
    std::int32_t chosen = -1;
    input.SelectItem(EUIMode::Modal, kPromptNoTimeout, question, entries, &chosen, "", "",
                     gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    // A missing result, a negative index and one past the end all become -1, so callers can index
    // their vectors after a single sign check.
    if (!input.ReturnedResult() || chosen < 0 || static_cast<std::size_t>(chosen) >= entries.size())
        return -1;
    return chosen;
}

} // namespace

// Returns a code with the top bit set on failure, otherwise the result of the driver version
// check, combined for both hosts in a two-host run.
RETURN_CODE ZelHelper_UserSelectHost(CXhciTestServices* services, TS_HOST_COUNT hosts, EnumType mode)
{
    std::uint32_t count = 0;
    const RETURN_CODE counted = services->GetNumberOfHC(&count);
    if ((counted & 0x80000000u) != 0) {
        if (count == 0)
            return counted;
        Log().Error("No xHCI Host Controllers Available\n");
        return 0x80000000u;
    }
    if (count == 0) {
        Log().Abort("No compliance host detected.  Please ensure that at least oneXHCI host has the compliance "
                    "driver installed.");
        return kDeclined;
    }

    // Filled in step, so one index from Ask serves both vectors.
    std::vector<CHostController*> controllers;
    std::vector<CSafeString> descriptions;
    for (std::uint32_t i = 0; i < count; ++i) {
        CHostController* controller = i == 0 ? services->FindFirstHC() : services->FindNextHC();
        if (controller == nullptr)
            return 0x80000000u;
        controllers.push_back(controller);
        // Selecting it lets the driver interface describe it.
        (void)services->SelectHostController(controller, mode, PromptWhenConfigured, kConnectWaitMs);
        descriptions.emplace_back(Describe(*services, *controller));
    }

    // 0 already fits the single-controller case, which asks nothing. second keeps -1 in a one-host
    // run, where it is not used as an index.
    int first = 0;
    int second = -1;
    // The selection is repeated even for a lone controller, since the calls in the loop served the
    // descriptions. With several, the last one described would otherwise stay current.
    if (count == 1 && hosts == HostCountOne) {
        (void)services->SelectHostController(controllers[0], mode, PromptWhenConfigured, kConnectWaitMs);
    } else {
        first = Ask(hosts == HostCountOne ? "Select host controller for use in testing"
                                          : "Select host controller that has only SS/SSP ports",
                    descriptions);
        if (first < 0) {
            Log().Abort("No host controller selected.  Aborting test suite...");
            return kDeclined;
        }
        if (hosts == HostCountOne) {
            (void)services->SelectHostController(controllers[first], mode, PromptWhenConfigured, kConnectWaitMs);
        } else {
            second = Ask("Select host controller that 2.0 ports paired with previous controller's SS/SSP ports",
                         descriptions);
            if (second < 0) {
                Log().Abort("Second host controller not selected.  Aborting test suite...");
                return kDeclined;
            }
            (void)services->SelectDualHostControllers(controllers[first], controllers[second], mode);
        }
    }

    ReportCurrent(*services, "Host-Controller", "XHCISpecVersion: %s.");
    RETURN_CODE result = 0;
    if (hosts == HostCountOne) {
        result = ZelHelper_CheckDriverVersion(services->GetTSInterface(), PrintDriverVersion);
    } else {
        // Both indexes are read before the current interface is switched, because they are needed
        // to move between the hosts and to return to the first.
        const std::uint32_t firstIndex = services->GetFirstSelectedIndex();
        const std::uint32_t secondIndex = services->GetSecondSelectedIndex();
        services->SetCurrentTSInterface(secondIndex);
        ReportCurrent(*services, "Host-Controller 2", "XHCISpecVersion (Host-Controller 2): %s.");
        services->SetCurrentTSInterface(firstIndex);
        result = ZelHelper_CheckDriverVersion(services->GetTSInterface(), PrintDriverVersion);
        services->SetCurrentTSInterface(secondIndex);
        // Combining with OR keeps the failure bit of either host: 0 for the first and 0x80000000
        // for the second still gives a failure. Both checks run even if the first fails.
        result |= ZelHelper_CheckDriverVersion(services->GetTSInterface(), PrintDriverVersion);
        services->SetCurrentTSInterface(firstIndex);
    }
    // A failed driver check returns before the selection lines are logged, although the
    // controllers stay selected.
    if ((result & 0x80000000u) != 0)
        return result;

    Log().Write(TEST_STATUS_PASS, kSelectionFormat, "Host%s selected: %s", hosts == HostCountOne ? "" : " 1",
                descriptions[first].get());
    if (hosts != HostCountOne)
        Log().Write(TEST_STATUS_PASS, kSelectionFormat, "Host 2 selected: %s", descriptions[second].get());
    return result;
}
