// The default values of every DP IN and DP OUT adapter of a DP router while
// nothing is attached (or, on a DP OUT adapter, only the sink a set-up never
// takes away) and no DP path is set up: the basic adapter registers
// and the DP adapter configuration capability, each field against its reset
// value, failures recorded with the requirement the caller cites; and "Part 1
// - Verify Default Values", these checks before and after the first connect.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPCheckTables.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisterCheck.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <vector>

namespace {

// The router's adapters of one DP type, in the router's list order.
std::vector<TunnelingAdapter*> DPAdaptersOfType(const DPTunnelingRouter& router, EUSB4AdapterType type)
{
    std::vector<TunnelingAdapter*> found;
    for (const auto& adapter : router.m_adapters)
        if (adapter && adapter->m_adapterType == type)
            found.push_back(adapter.get());
    return found;
}

DPCheckContext BeforeConnectContext(const TunnelingAdapter& adapter, unsigned version, EUSB4_Assertions requirement,
                                    bool dpIn, bool sinkLeftAttached = false)
{
    DPCheckContext context;
    context.adapter = adapter.m_adapterNumber;
    context.version = version;
    context.requirement = requirement;
    context.dpIn = dpIn;
    context.sinkLeftAttached = sinkLeftAttached;
    return context;
}

} // namespace

void DPTunneling::verifyBeforeDPINWithNothingAttached(EUSB4_Assertions requirement)
{
    DPLog().Info("Verification without a DP source connected to adapter:\nVerify that the Basic Attributes have the "
                 "values in Table 1\nVerify that the DP Configuration Capability has the values in Table 2");
    FlushOutput(true);
    const DPTunnelingRouter& router = *getDPRouter(m_dpInRouterRole);
    const std::vector<TunnelingAdapter*> adapters = DPAdaptersOfType(router, ADAPTER_TYPE_DP_IN);
    const unsigned version = ConnectionManager::getUSB4Version(router.m_routeString);
    for (const TunnelingAdapter* adapter : adapters) {
        const DPCheckContext context = BeforeConnectContext(*adapter, version, requirement, true);
        const DPRegisterReader read(context, *adapter, DPFlushBeforeEveryRead);
        DPLog().Info(DPBoldFormat(), "Verifying DP IN Adapter %u...", unsigned(adapter->m_adapterNumber));
        DPLog().Info("Verify Basic Registers:");
        read.basicRegisters();
        DPLog().Info("Verifying DP IN Registers:");
        read.check(dpregs::ADP_DP_CS_0, "IN_ADP_DP_CS_0", kDPCs0Rows);
        read.check(dpregs::ADP_DP_CS_1, "IN_ADP_DP_CS_1", kDPCs1Rows);
        read.check(dpregs::ADP_DP_CS_2, "IN_ADP_DP_CS_2", kDPInCs2Rows);
        read.check(dpregs::ADP_DP_CS_3, "IN_ADP_DP_CS_3", kDPInCs3Rows);
        read.check(dpregs::DP_LOCAL_CAP, "IN_ADP_DP_LOCAL_CAP", kDPLocalCapRows, "Verifying DP_LOCAL_CAP:");
        read.check(dpregs::DP_REMOTE_CAP, "IN_ADP_DP_REMOTE_CAP",
                   {kDPInCapabilityBeforeRows, kDPInRemoteCapBeforeTailRows}, "Verify DP_REMOTE_CAP:");
        read.check(dpregs::DP_STATUS, "IN_ADP_DP_STATUS", kDPInStatusRows, "Verifying DP_STATUS:");
        read.check(dpregs::DP_COMMON_CAP, "IN_ADP_DP_COMMON_CAP",
                   {kDPInCapabilityBeforeRows, kDPInCommonCapBeforeTailRows}, "Verifying DP_COMMON_CAP:");
        DPLog().Info("Verify ADP_DP_CS_8:");
        read.check(dpregs::ADP_DP_CS_8, "IN_ADP_DP_CS_8", kDPInCs8Rows);
        if (version != 2)
            continue;
        DPLog().Info("Verifying Added Configuration Capability fields:");
        read.check(dpregs::ADP_DP_CS_9, "IN_ADP_DP_CS_9", kDPInCs9Rows);
        read.check(dpregs::ADP_DP_CS_10, "IN_ADP_DP_CS_10", kDPInCs10Rows);
        read.check(dpregs::ADP_DP_CS_11, "IN_ADP_DP_CS_11", kDPInCs11Rows);
        read.check(dpregs::ADP_DP_CS_12, "IN_ADP_DP_CS_12", kDPInCs12Rows);
        read.check(dpregs::ADP_DP_CS_13, "IN_ADP_DP_CS_13", kDPInCs13Rows);
    }
}

void DPTunneling::verifyBeforeConnectDPOUT(EUSB4_Assertions requirement)
{
    // Only DC_DEV_UFP1_DPOUT_02 has the operator take the reference sink away. On the other set-ups the
    // sink behind a DP OUT adapter (often the product's own DPRX) stays for the whole test, so Plugged and
    // HPD Status report it rather than a default; the checks after connect judge them.
    const bool sinkTakenAway = m_setup.m_setupType == DC_DEV_UFP1_DPOUT_02;
    DPLog().Info("Verification %s:\nVerify that the Basic Attributes have the values in Table 3\nVerify that the DP "
                 "Configuration Capability has the values in Table 4",
                 sinkTakenAway ? "with DP Reference Sink not connected to Adapter" : "while DP Path is not set up");
    const DPTunnelingRouter& router = *getDPRouter(m_dpOutRouterRole);
    const std::vector<TunnelingAdapter*> adapters = DPAdaptersOfType(router, ADAPTER_TYPE_DP_OUT);
    const unsigned version = ConnectionManager::getUSB4Version(router.m_routeString);
    for (const TunnelingAdapter* adapter : adapters) {
        const DPCheckContext context = BeforeConnectContext(*adapter, version, requirement, false, !sinkTakenAway);
        const DPRegisterReader read(context, *adapter, DPFlushOnlyWhereAsked);
        DPLog().Info(DPBoldFormat(), "Verifying DP OUT Adapter %u...", unsigned(adapter->m_adapterNumber));
        FlushOutput(true);
        DPLog().Info("Verify Basic Registers:");
        read.basicRegisters();
        FlushOutput(true);
        DPLog().Info("Verify DP OUT Registers:");
        read.check(dpregs::ADP_DP_CS_0, "OUT_ADP_DP_CS_0", kDPCs0Rows);
        read.check(dpregs::ADP_DP_CS_1, "OUT_ADP_DP_CS_1", kDPCs1Rows);
        read.check(dpregs::ADP_DP_CS_2, "OUT_ADP_DP_CS_2", kDPOutCs2Rows);
        FlushOutput(true);
        read.check(dpregs::DP_LOCAL_CAP, "OUT_ADP_DP_LOCAL_CAP", kDPLocalCapRows, "Verify DP_LOCAL_CAP:");
        FlushOutput(true);
        read.check(dpregs::DP_REMOTE_CAP, "OUT_ADP_DP_REMOTE_CAP", kDPOutRemoteCapBeforeRows, "Verify DP_REMOTE_CAP:");
        FlushOutput(true);
        read.check(dpregs::DP_STATUS, "OUT_ADP_DP_STATUS_CTRL", kDPOutStatusCtrlRows, "Verify DP_STATUS_CTRL:");
        FlushOutput(true);
        read.check(dpregs::DP_COMMON_CAP, "OUT_ADP_DP_COMMON_CAP", kDPOutCommonCapBeforeRows, "Verify DP_COMMON_CAP:");
        FlushOutput(true);
        read.check(dpregs::ADP_DP_CS_8, "OUT_ADP_DP_CS_8", kDPOutCs8Rows);
        FlushOutput(true);
    }
}

void DPTunneling::verifyDefaultValuesDPIN()
{
    DPHeading(37, "Part 1 - Verify Default Values", false);
    verifyBeforeDPINWithNothingAttached(REQ_DP_DEFAULT_VALUES);
    DPLog().Info("");
    clearAndAckPackets();
    promptConnectReferenceSink();
    clearAndAckPackets();
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    verifyAfterConnectDPIN();
    clearAndAckPackets();
}

void DPTunneling::verifyDefaultValuesDPOUT()
{
    DPHeading(37, "Part 1 - Verify Default Values");
    verifyBeforeConnectDPOUT(REQ_DP_DEFAULT_VALUES);
    if (m_setup.m_setupType == DC_DEV_UFP1_DPOUT_02) {
        DPLog().Info("Connect the DP Reference Sink to the DP OUT adapter of the UUT");
        clearAndAckPackets();
        promptConnectReferenceSink();
    }
    clearAndAckPackets();
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    verifyAfterConnectDPOUT();
}
