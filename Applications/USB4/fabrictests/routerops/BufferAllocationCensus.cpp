/*
 * Counts a router's adapters by kind and derives from the counts which buffer allocation
 * parameters the router must return. The census is taken once from the adapter list and then
 * turned into one flag per parameter; neither step touches the hardware.
 */
#include "fabrictests/routerops/BufferAllocationCensus.h"

namespace routerops {

AdapterCensus TakeCensus(const std::vector<AdapterListEntry>& adapters)
{
    AdapterCensus census;
    for (const AdapterListEntry& entry : adapters) {
        switch (entry.m_type) {
        case ADAPTER_TYPE_LANE:
            ++census.lanes;
            break;
        case ADAPTER_TYPE_DP_IN:
            ++census.dpIn;
            break;
        case ADAPTER_TYPE_DP_OUT:
        case ADAPTER_TYPE_DP_OUT_AUX:
            ++census.dpOut;
            break;
        case ADAPTER_TYPE_PCIE_DOWN:
        case ADAPTER_TYPE_PCIE_UP:
            ++census.pcie;
            break;
        case ADAPTER_TYPE_USB3_GEN_X_DOWN:
        case ADAPTER_TYPE_USB3_GEN_X_UP:
            ++census.usb3GenX;
            break;
        case ADAPTER_TYPE_USB3_GEN_T_DOWN:
        case ADAPTER_TYPE_USB3_GEN_T_UP:
            ++census.usb3GenT;
            break;
        // Other adapter types make no parameter mandatory, so they are left out of the census.
        default:
            break;
        }
    }
    return census;
}

// With 2 lanes and one DP IN adapter, MinDpAux is mandatory but MinDpMain is not; with 4 lanes (4
// > 2) both are, even without a DP adapter.
BufferParameterSet MandatoryParameters(const AdapterCensus& census, bool hostRouter)
{
    BufferParameterSet mandatory{};
    mandatory[ParameterSlot(BufferParameter::MaxUsb3GenX)] = census.usb3GenX > 0;
    mandatory[ParameterSlot(BufferParameter::MinDpAux)] =
        census.dpOut > 0 || census.dpIn > 0 || census.severalUsb4Ports();
    mandatory[ParameterSlot(BufferParameter::MinDpMain)] = census.dpOut > 0 || census.severalUsb4Ports();
    mandatory[ParameterSlot(BufferParameter::MaxPcie)] = census.pcie > 0;
    mandatory[ParameterSlot(BufferParameter::MaxHostInterface)] = hostRouter;
    mandatory[ParameterSlot(BufferParameter::MaxUsb3GenT)] = census.usb3GenT > 0;
    return mandatory;
}

} // namespace routerops
