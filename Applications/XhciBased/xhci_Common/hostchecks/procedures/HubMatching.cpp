#include "hostchecks/procedures/HubMatching.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/common/OutputFormats.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace {

using HubContainerId = std::array<std::uint8_t, 16>;

constexpr std::uint16_t kDeviceDescriptorLength = 18;

enum : unsigned { HubMatchingReqReadLength = 52, ReqGetDevice = 65, ReqBos = 71, ReqDeviceDescriptor = 160, ReqBosCapabilities = 165 };

void LogRequirements(std::initializer_list<unsigned> indexes)
{
    for (unsigned index : indexes)
        XhciHelper()->LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(index));
}

CXhciTestServices& Services(CXhciHelper& helper)
{
    CXhciTestServices* services = helper.GetTestServices();
    if (services == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error: no xHCI test services.");
    return *services;
}

// Makes the first (false) or second (true) controller of a pair current; nothing with one.
void SwitchHost(CXhciTestServices& services, TS_HOST_COUNT hosts, bool second)
{
    if (hosts != HostCountOne)
        services.SetCurrentTSInterface(second ? services.GetSecondSelectedIndex() : services.GetFirstSelectedIndex());
}

// The Container ID in a reader's BOS; none without one.
std::optional<HubContainerId> ContainerOf(const CBOSDescriptor& reader)
{
    if (reader.GetRange().Bytes() == nullptr)
        return std::nullopt;
    std::uint8_t* copy = nullptr;
    if (GetContainerID(reinterpret_cast<const ZEL_USB_BOS_DESCRIPTOR*>(reader.GetRange().Bytes()), &copy) != 1)
        return std::nullopt;
    const std::unique_ptr<std::uint8_t[]> owned(copy);
    HubContainerId id{};
    std::copy_n(owned.get(), id.size(), id.begin());
    return id;
}

std::uint16_t VendorOf(const CBOSDescriptor& reader)
{
    const ZEL_USB_DEVICE_DESCRIPTOR* device = reader.GetDeviceDescriptor();
    return device != nullptr ? device->idVendor : 0;
}

// The high-speed hubs of the current controller, other than the given hub, that the filter takes.
std::list<CXhciHubDevice*> HighSpeedHubs(CXhciTestServices& services, CXhciHubDevice* except,
                                         const std::function<bool(CXhciHubDevice&)>& take)
{
    std::list<CXhciHubDevice*> hubs;
    for (CXhciHubDevice* hub = services.FindFirstHub(); hub != nullptr; hub = services.FindNextHub()) {
        ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
        hub->GetDeviceSpeed(&speed);
        if (hub != except && speed == usb_speed::High && take(*hub))
            hubs.push_back(hub);
    }
    return hubs;
}

} // namespace

CReturnToSSHost::~CReturnToSSHost()
{
    if (m_Hosts == nullptr || *m_Hosts == HostCountOne || !XhciHelperCreated())
        return;
    if (CXhciTestServices* services = XhciHelper()->GetTestServices(); services != nullptr)
        services->SetCurrentTSInterface(services->GetFirstSelectedIndex());
}

int GetHubID(CXhciHubDevice& hub, std::uint16_t& vid, std::uint16_t& pid, std::uint8_t (&containerId)[16])
{
    ZEL_USB_DEVICE_DESCRIPTOR device{};
    const RETURN_CODE read = ZelCommon_GetDeviceDescriptor(device, &hub, kDeviceDescriptorLength);
    CUIUpdate::DoUpdate(true);
    if (ReturnCodeFailed(read)) {
        LogRequirements({ReqGetDevice, ReqDeviceDescriptor});
        return 0;
    }
    if (read != kDeviceDescriptorLength) {
        LogRequirements({HubMatchingReqReadLength});
        return 0;
    }
    vid = device.idVendor;
    pid = device.idProduct;
    CUIUpdate::DoUpdate(true);
    CBOSDescriptor bos;
    bos.SetDevice(&hub);
    const RETURN_CODE code = bos.ReadDescriptors();
    CUIUpdate::DoUpdate(true);
    if (ReturnCodeFailed(code)) {
        Log().Abort("Could not get full BOS descriptor for Enhanced SuperSpeed Hub.");
        LogRequirements({ReqBos, ReqBosCapabilities});
        return 0;
    }
    const std::optional<HubContainerId> id = ContainerOf(bos);
    std::fill(std::begin(containerId), std::end(containerId), std::uint8_t{0});
    if (id)
        std::copy(id->begin(), id->end(), std::begin(containerId));
    CUIUpdate::DoUpdate(true);
    return id ? 1 : 0;
}

CXhciHubDevice* MatchHubVendorAndContainerId(CXhciHubDevice* superSpeedHub,
                                             const std::list<CXhciHubDevice*>& candidates, TS_HOST_COUNT hosts)
{
    CXhciTestServices& services = Services(*XhciHelper());
    try {
        SwitchHost(services, hosts, false);
        CBOSDescriptor ss;
        ss.SetDevice(superSpeedHub);
        const RETURN_CODE code = ss.ReadDescriptors();
        if (ReturnCodeFailed(code))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Couldn't read BOS descriptors of SS Hub. (status = 0x%08X).", code);
        const std::optional<HubContainerId> wanted = ContainerOf(ss);
        for (CXhciHubDevice* candidate : candidates) {
            SwitchHost(services, hosts, true);
            CBOSDescriptor hs;
            hs.SetDevice(candidate);
            if (ReturnCodeFailed(hs.ReadDescriptors())) {
                Log().Info("Couldn't read BOS descriptors of HS Hub.  Skipping...");
                continue;
            }
            if (VendorOf(ss) == VendorOf(hs) && wanted && ContainerOf(hs) == wanted)
                return candidate;
        }
        return nullptr;
    } catch (const ZelRunTimeException& error) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't find HS Hub with matching route string: %s",
                                     error.what());
    }
}

CXhciHubDevice* FindMatchingHSHub(CXhciHubDevice* superSpeedHub, TS_HOST_COUNT hosts)
{
    CXhciTestServices& services = Services(*XhciHelper());
    const CReturnToSSHost back(&hosts);
    SwitchHost(services, hosts, true);
    const std::uint32_t route = superSpeedHub != nullptr ? superSpeedHub->GetRouteString() : 0;
    const std::list<CXhciHubDevice*> sameRoute = HighSpeedHubs(
        services, superSpeedHub, [route](CXhciHubDevice& hub) { return hub.GetRouteString() == route; });
    CXhciHubDevice* result = nullptr;
    if (sameRoute.size() == 1)
        result = sameRoute.front();
    else if (sameRoute.size() > 1)
        result = MatchHubVendorAndContainerId(superSpeedHub, sameRoute, hosts);
    else
        result = MatchHubVendorAndContainerId(
            superSpeedHub,
            HighSpeedHubs(services, superSpeedHub, [route](CXhciHubDevice& hub) { return hub.GetRouteString() != route; }),
            hosts);
    SwitchHost(services, hosts, false);
    return result;
}

CXhciHubDevice* MatchHubContainerId(CXhciHubDevice* superSpeedHub, const std::list<CXhciHubDevice*>& candidates,
                                    TS_HOST_COUNT hosts)
{
    ZelLogger& log = Log();
    if (candidates.empty()) {
        log.Error("No HS hubs detected on Host.");
        return nullptr;
    }
    CXhciHelper& helper = *XhciHelper();
    try {
        CXhciTestServices& services = Services(helper);
        SwitchHost(services, hosts, false);
        CBOSDescriptor ss;
        ss.SetDevice(superSpeedHub);
        const RETURN_CODE code = ss.ReadDescriptors();
        if (ReturnCodeFailed(code))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't read BOS descriptors of SS Hub.  Status = 0x%08X (%s).",
                                         code, GetStatusDetail(code, "<unknown status>"));
        if (ss.GetRange().Bytes() == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "BOS Descriptor of SS hub not discovered.");
        const std::optional<HubContainerId> wanted = ContainerOf(ss);
        if (!wanted)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Could not find Container ID of SS Hub.");
        for (CXhciHubDevice* candidate : candidates) {
            SwitchHost(services, hosts, true);
            CBOSDescriptor hs;
            hs.SetDevice(candidate);
            const RETURN_CODE read = hs.ReadDescriptors();
            if (ReturnCodeFailed(read)) {
                log.Info(kDarkRedFormat, "Couldn't read BOS descriptors of HS Hub.  Status = 0x%08X (%s).", read,
                         GetStatusDetail(read, "<unknown status>"));
                continue;
            }
            if (hs.GetRange().Bytes() == nullptr) {
                log.Info(kDarkRedFormat, "BOS Descriptor of HS hub not discovered.");
                continue;
            }
            const std::optional<HubContainerId> id = ContainerOf(hs);
            if (!id)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Could not find Container ID of HS Hub.");
            if (*id == *wanted)
                return candidate;
        }
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't find HS Hub with matching Container ID.");
    } catch (const std::exception& error) {
        helper.PrintStdExceptionMessage(error, true);
    }
    return nullptr;
}

CXhciHubDevice* FindMatchingHSHubByContainerId(CXhciHelper& helper, CXhciHubDevice* superSpeedHub, TS_HOST_COUNT hosts)
{
    CXhciTestServices* services = helper.GetTestServices();
    if (services == nullptr)
        return nullptr;
    const CReturnToSSHost back(&hosts);
    SwitchHost(*services, hosts, true);
    const std::list<CXhciHubDevice*> candidates =
        HighSpeedHubs(*services, superSpeedHub, [](CXhciHubDevice&) { return true; });
    CXhciHubDevice* result = MatchHubContainerId(superSpeedHub, candidates, hosts);
    SwitchHost(*services, hosts, false);
    return result;
}
