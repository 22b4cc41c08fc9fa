// TD 9.020: the Get Container-ID router operation of the router under test: supported by hubs
// and by devices with an internal USB 3.2 hub, completing with Success, and returning the
// Container ID that the USB 3.2 hub behind the router reports in its BOS.
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "core/internal/RouterOperationLayout.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "hostchecks/procedures/HubMatching.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <array>
#include <chrono>
#include <string>

namespace {

constexpr USB3TestIdentity kContainerId{"TD 9.020 Get Container ID Test", "TD 9.020"};

// A USB4 hub supports the operation.
constexpr auto REQ_HUB_SUPPORTS_CONTAINER_ID = static_cast<EUSB4_Assertions>(1609);
// A USB4 peripheral device with an internal USB3 hub supports the operation.
constexpr auto REQ_DEVICE_WITH_HUB_SUPPORTS_CONTAINER_ID = static_cast<EUSB4_Assertions>(1610);
// The Container-ID returned is the one of the internal hub.
constexpr auto REQ_CONTAINER_ID_OF_HUB = static_cast<EUSB4_Assertions>(1611);
// The operation returns the Status field as defined.
constexpr auto REQ_CONTAINER_ID_STATUS = static_cast<EUSB4_Assertions>(1612);

constexpr const char* kOnsName = "Operation Not Supported _ONS_";
constexpr unsigned kContainerIdDwords = 4;

struct HubIdentity
{
    bool found = false;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint8_t containerId[16] = {};
};

HubIdentity ReadHub(CXhciDevice* device, SETUP_TYPE type)
{
    HubIdentity hub;
    auto* xhciHub = dynamic_cast<CXhciHubDevice*>(device);
    if (xhciHub == nullptr) {
        USB3Log().Info("Tunneled device is not a hub.");
        if (type == AN_HUB_UFP1)
            USB3Log().Fail("This setup is required to have a USB 3.2 hub.");
        return hub;
    }
    USB3Log().Info("Tunneled device is a hub.");
    if (GetHubID(*xhciHub, hub.vendor, hub.product, hub.containerId) == 0)
        throw ZelRunTimeException("Couldn't get container ID for USB 3.2 hub.", TEST_STATUS_ABORT);
    hub.found = true;
    std::string text;
    for (const std::uint8_t byte : hub.containerId)
        text += CFormattedString("%02X ", unsigned(byte)).Text();
    USB3Log().Info("USB 3.2 hub VID=0x%04X PID = 0x%04X ", unsigned(hub.vendor), unsigned(hub.product));
    USB3Log().Info("  Container ID = %s", text.c_str());
    USB3BlankLine();
    return hub;
}

// The support the set-up requires; false when the operation is not supported (the checks end).
bool CheckSupport(SETUP_TYPE type, bool hubFound, std::uint32_t command, const char* opcode)
{
    const unsigned ons = rop::NotSupported(command) ? 1 : 0;
    const bool hubRequired = type == AN_HUB_UFP1;
    const bool deviceRequired = type == AN_DEV_UFP1 && hubFound;
    if (!hubRequired && !deviceRequired)
        return ons == 0;
    if (ons == 0) {
        USB3Pass("Verified %s Operation Supported (%s = %ub)", opcode, kOnsName, ons);
        return true;
    }
    USB3Log().Error(hubRequired ? "%s Operation Not Supported (%s = %ub). USB4 Hubs must support the %s Operation."
                                : "%s Operation Not Supported (%s = %ub). USB4 Devices with an internal USB 3.2 Hub "
                                  "must support the %s Operation.",
                    opcode, kOnsName, ons, opcode);
    USB3Requirement(hubRequired ? REQ_HUB_SUPPORTS_CONTAINER_ID : REQ_DEVICE_WITH_HUB_SUPPORTS_CONTAINER_ID);
    return false;
}

void CheckStatusAndId(std::uint32_t command, const CRouterAccess::OperationData& data, const HubIdentity& hub,
                      const char* opcode)
{
    const std::uint8_t status = rop::Status(command);
    const CSafeString success = CRouterAccess::RouterOpStatusName(0, ROP_GET_CONTAINER_ID);
    if (status == 0) {
        USB3Log().Info("%s operation %s = 0x%X (%s)", opcode, "Status", 0u, success.get());
        USB3Pass("%s:%s field Verified.", opcode, "Status");
    } else {
        USB3Log().Error("%s operation %s = 0x%X (%s) (expected 0x%X (%s))", opcode, "Status", unsigned(status),
                        CRouterAccess::RouterOpStatusName(status, ROP_GET_CONTAINER_ID).get(), 0u, success.get());
        USB3Requirement(REQ_CONTAINER_ID_STATUS);
    }
    bool same = true;
    for (unsigned i = 0; i < kContainerIdDwords; ++i) {
        USB3Log().Info("ROUTER_CS_%u Data[%u] = 0x%08X", 9 + i, i, unsigned(data[i]));
        for (unsigned byte = 0; byte < 4; ++byte)
            same = same && hub.containerId[4 * i + byte] == static_cast<std::uint8_t>(data[i] >> (8 * byte));
    }
    if (!hub.found) {
        USB3Log().Info("Unable to verify Container ID because there is no internal USB 3.2 hub");
    } else if (same) {
        USB3Pass("Verified that USB 3.2 Container ID matches Router Container ID");
    } else {
        USB3Log().Error("USB 3.2 Container ID does not match Router Container ID");
        USB3Requirement(REQ_CONTAINER_ID_OF_HUB);
    }
}

void RunContainerId(USB3TestRun& run)
{
    USB3Tunneling& fixture = run.fixture;
    const SETUP_TYPE type = run.setupType();
    run.initialise(false);
    if (run.usage == USAGE_ANALYZER)
        run.startAnalyzer(USAGE_ANALYZER, TEST_STATUS_PASS);
    run.initAndEnableTMU();
    FlushOutput(true);
    Clock::sleep_for(kUSB3LinkSettleTime);
    run.setupPath();
    FlushOutput(true);
    CXhciDevice* device =
        run.tunneledDevice(static_cast<EZelTestTypes>(32), "No attached USB 3.2 device found.  Aborting test.\n");
    const HubIdentity hub = ReadHub(device, type);

    const RouteString rut = fixture.m_setup.getRUTTopologyID();
    const CSafeString route = rut.ToHALFormatString();
    USB3Log().Info("Initiating the Get Container-ID operation...");
    CRouterAccess access(rut);
    CRouterAccess::OperationData data{};
    const AccessCommand result = access.GetContainerID(data, route, 0, ALLOW_FAIL_NONE);
    USB3Log().Info("Reading ROUTER_CS_25, ROUTER_CS_26, and Data DW 0...");
    if (!result.m_hasCommand)
        throw ZelRunTimeException("GET_CONTAINER_ID: ROUTER_CS_26 read failed.", TEST_STATUS_ABORT);
    const std::uint32_t command = result.m_command;
    const auto opcode = static_cast<ERouterOpcode>(command & rop::COMMAND_OPCODE_MASK);
    const CSafeString opcodeName = OpcodeName(opcode);
    USB3Log().Info("Read from ROUTER_CS_26 for verification steps\nOpcode\t\t\t= 0x%x (%s) \nStatus\t\t\t= 0x%x (%s) "
                   "\nONS   \t\t\t= %ub \nValid \t\t\t= %ub \n",
                   unsigned(opcode), opcodeName.get(), unsigned(rop::Status(command)),
                   CRouterAccess::RouterOpStatusName(rop::Status(command), opcode).get(),
                   rop::NotSupported(command) ? 1u : 0u, (command & rop::COMMAND_VALID) != 0 ? 1u : 0u);
    if (CheckSupport(type, hub.found, command, opcodeName.get()))
        CheckStatusAndId(command, data, hub, opcodeName.get());
    USB3BlankLine();
    if (run.usage == USAGE_ANALYZER && run.recording())
        run.saveTrace(CFormattedString("%s %s", kContainerId.shortName, run.side()).Text());
}

} // namespace

extern "C" bool TD_9_020_GetContainerIDTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                                            std::uint64_t usage)
{
    return RunUSB3Test(kContainerId, USB3SetupTypeArgument(setupType), vif, static_cast<std::uint8_t>(componentIndex),
                       USB3UsageArgument(usage), RunContainerId);
}
