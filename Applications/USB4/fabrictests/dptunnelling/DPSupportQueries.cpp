// What the product under test supports: Thunderbolt 3 compatible behaviour
// of a DP router, and DP IN bandwidth allocation mode.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabricsvc/cm/ConnectionManager.h"

bool DPTunneling::isTBT3Compatible(bool dpIn)
{
    const DPTunnelingRouter& router = *getDPRouter(dpIn ? m_dpInRouterRole : m_dpOutRouterRole);
    return (ReadRouterDword(router, dpregs::ROUTER_CS_6) & dpregs::TBT3_NOT_SUPPORTED) == 0;
}

DPAvailableAdapter DPTunneling::lookAtAvailableAdapter(DPTunnelingRouter& router, bool dpIn, const char* missing)
{
    router.findAvailableDPAdapter(dpIn ? ADAPTER_TYPE_DP_IN : ADAPTER_TYPE_DP_OUT);
    DPTunnelingAdapter& adapter = DPAdapterOf(router, ChosenDPAdapter(router, dpIn, false), missing);
    const DPAvailableAdapter found{adapter.m_adapterNumber, ReadDPRegister(adapter, dpregs::DP_LOCAL_CAP)};
    if (dpIn) {
        // The search allocated the adapter's DP resource for this look only; the path set-up
        // that follows searches again and must find the same adapter free.
        adapter.deallocateDPResource();
        router.m_availableDPIn = 0;
    }
    return found;
}

std::uint32_t DPTunneling::availableAdapterLocalCap(bool dpIn)
{
    DPTunnelingRouter& router =
        requireDPRouter(dpIn ? m_dpInRouterRole : m_dpOutRouterRole, dpIn ? kNoDPInRouter : kNoDPOutRouter);
    return lookAtAvailableAdapter(router, dpIn,
                                  dpIn ? "Could not find Available DP IN Adapter."
                                       : "Could not find available DP OUT Adapter.")
        .localCap;
}

bool DPTunneling::IsDPBWAllocationModeSupported()
{
    DPTunnelingRouter& router = *getDPRouter(m_dpInRouterRole);
    const std::uint32_t local = lookAtAvailableAdapter(router, true, "Unable to find DP IN Adapter").localCap;
    const EUSB4Version version = ConnectionManager::getUSB4Version(router.m_routeString);
    if ((local & dpregs::DP_IN_BW_ALLOCATION_MODE_SUPPORT) != 0)
        return true;
    if (version == USB4_VERSION_2_0)
        DPLog().Write(TEST_STATUS_ABORT, "DP IN BW Allocation Mode is not supported. USB4 V2 Router must support DP IN "
                                         "BW Allocation Mode/");
    return false;
}
