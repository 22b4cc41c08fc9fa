// The registers of the path's DP IN and DP OUT adapter once the path is up
// and a source or the reference sink is connected: enables set, HPD seen,
// the remote capability equal to the partner's local one (on the DP IN side
// as the capability exchange wrote it, its rate and lanes lowered to what the
// link carries), the common capability the lowest common capability of the
// local and that one, and in bandwidth allocation mode the fields the
// connection manager wrote.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPCheckTables.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPRegisterCheck.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabricsvc/cm/ConnectionManager.h"

namespace {

// The checks of DP_COMMON_CAP cite their own requirement.
DPCheckContext CommonCapabilityContext(DPCheckContext context)
{
    // The context was passed by value, so the caller's own copy keeps the requirement it cites for
    // the other registers.
    context.requirement = REQ_DP_COMMON_CAPABILITY;
    return context;
}

} // namespace

// Gathers what the row checks compare against: the router's USB4 version, the adapter's direction
// and the fixture's bandwidth settings. The two local capabilities are not filled in here; each
// caller adds them once it has read them from the adapters.
DPCheckContext DPTunneling::checkContext(DPTunnelingRouter& router, std::uint8_t adapter, EUSB4_Assertions requirement,
                                         bool dpIn)
{
    DPCheckContext context;
    context.adapter = adapter;
    context.version = ConnectionManager::getUSB4Version(router.m_routeString);
    context.requirement = requirement;
    context.dpIn = dpIn;
    context.connected = true;
    context.bwMode = m_bwAllocationModeEnabled;
    context.maxTunnelingBandwidth = m_maxTunnelingBandwidth;
    context.dpBandwidth = m_dpBandwidth;
    return context;
}

// Checks the DP OUT adapter register by register, with the DP IN adapter serving only as the
// source of the partner's local capability. The capability values are put into the context step by
// step, so the order of the reads matters.
void DPTunneling::verifyAfterConnectDPOUT()
{
    DPLog().Info("");
    DPLog().Info("Verification with a DP Reference connected to adapter:\nVerify that the Basic Attributes have the "
                 "values in Table 3. \nVerify that the DP Configuration Capability has the values in Table 4.");
    DPTunnelingRouter& outRouter = *getDPRouter(m_dpOutRouterRole);
    DPTunnelingRouter& inRouter = *getDPRouter(m_dpInRouterRole);
    // Both adapters are looked up before the first register check, so a missing one on either side
    // throws before any register is judged.
    const DPTunnelingAdapter& out = DPAdapterOf(outRouter, outRouter.m_availableDPOut, "Unable to find DP OUT Adapter");
    const DPTunnelingAdapter& in = DPAdapterOf(inRouter, inRouter.m_availableDPIn, "Unable to find DP IN Adapter");
    DPCheckContext context = checkContext(outRouter, out.m_adapterNumber, REQ_DP_DEFAULT_VALUES, false);
    const DPRegisterReader read(context, out, DPFlushOnlyWhereAsked, true);
    DPLog().Info("");
    DPLog().Info(DPBoldFormat(), "Verify DP OUT Adapter %u...", unsigned(out.m_adapterNumber));
    DPLog().Info("");
    FlushOutput(true);
    DPLog().Info("Verify Basic Registers:");
    read.basicRegisters();
    FlushOutput(true);
    read.check(dpregs::ADP_DP_CS_0, "OUT_ADP_DP_CS_0", kDPCs0Rows, "Verify DP OUT Registers:");
    read.check(dpregs::ADP_DP_CS_1, "OUT_ADP_DP_CS_1", kDPCs1Rows);
    read.check(dpregs::ADP_DP_CS_2, "OUT_ADP_DP_CS_2", kDPOutCs2Rows);
    FlushOutput(true);
    // The check also returns the value it read, which becomes the adapter's own side for the
    // common capability comparison further down.
    context.ownLocalCap = read.check(dpregs::DP_LOCAL_CAP, "OUT_ADP_DP_LOCAL_CAP", kDPLocalCapRows, "Verify DP_LOCAL_CAP:");
    FlushOutput(true);
    // Read from the DP IN adapter without judging it. It must be in the context before
    // DP_REMOTE_CAP is checked, because that register is compared with the partner's local
    // capability.
    context.partnerLocalCap = ReadDPRegister(in, dpregs::DP_LOCAL_CAP);
    read.check(dpregs::DP_REMOTE_CAP, "OUT_ADP_DP_REMOTE_CAP", kDPRemoteCapAfterRows, "Verify DP_REMOTE_CAP:");
    FlushOutput(true);
    read.check(dpregs::DP_STATUS, "OUT_ADP_DP_STATUS_CTRL", kDPOutStatusCtrlRows, "Verify DP_STATUS_CTRL:");
    FlushOutput(true);
    // This copy is a snapshot, so it is taken only after both local capabilities are stored. Made
    // earlier, it would carry neither value into the DP_COMMON_CAP check.
    const DPCheckContext common = CommonCapabilityContext(context);
    DPRegisterReader(common, out, DPFlushOnlyWhereAsked, true)
        .check(dpregs::DP_COMMON_CAP, "OUT_ADP_DP_COMMON_CAP", kDPCommonCapAfterRows, "Verify DP_COMMON_CAP:");
    FlushOutput(true);
    DPLog().Info("");
    read.check(dpregs::ADP_DP_CS_8, "OUT_ADP_DP_CS_8", kDPOutCs8Rows);
    FlushOutput(true);
}

// Mirrors the DP OUT check for the other end of the path, with two differences: the partner's
// capability may come from the capability exchange instead of a register, and version 2 routers
// have further registers to check.
void DPTunneling::verifyAfterConnectDPIN()
{
    DPLog().Info("");
    DPLog().Info("Verification with a DP source connected to adapter:\nVerify that the Basic Attributes have the "
                 "values in Table 1. \nVerify that the DP Configuration Capability has the values in Table 2.");
    FlushOutput(true);
    DPTunnelingRouter& inRouter = *getDPRouter(m_dpInRouterRole);
    DPTunnelingRouter& outRouter = *getDPRouter(m_dpOutRouterRole);
    const DPTunnelingAdapter& in = DPAdapterOf(inRouter, inRouter.m_availableDPIn, "Unable to find DP IN Adapter");
    const DPTunnelingAdapter& out = DPAdapterOf(outRouter, outRouter.m_availableDPOut, "Unable to find DP OUT Adapter");
    // The last argument marks the context as the DP IN side; it is the only field of the context
    // that tells the two directions apart.
    DPCheckContext context = checkContext(inRouter, in.m_adapterNumber, REQ_DP_DEFAULT_VALUES, true);
    const DPRegisterReader read(context, in, DPFlushOnlyWhereAsked, true);
    DPLog().Info("");
    DPLog().Info(DPBoldFormat(), "Verifying DP IN Adapter %u after Connect...", unsigned(in.m_adapterNumber));
    DPLog().Info("");
    DPLog().Info("Verify Basic Registers:");
    read.basicRegisters();
    DPLog().Info("");
    DPLog().Info("Verify DP IN Registers:");
    FlushOutput(true);
    read.check(dpregs::ADP_DP_CS_0, "IN_ADP_DP_CS_0", kDPCs0Rows);
    read.check(dpregs::ADP_DP_CS_1, "IN_ADP_DP_CS_1", kDPCs1Rows);
    FlushOutput(true);
    // ADP_DP_CS_2 is read here but judged only after both capabilities are in the context, which
    // keeps its check from running against unset values.
    const std::uint32_t cs2 = read.read(dpregs::ADP_DP_CS_2);
    // A plain read without checks or heading; the register's own rows are judged later, in their
    // place in the log. The fallback argument below is evaluated in every case, so the DP OUT
    // register is read even when an exchanged value exists.
    context.ownLocalCap = read.read(dpregs::DP_LOCAL_CAP);
    // A link slower than the DP pair lowers the capability its exchange wrote; the DP IN adapter holds that one.
    context.partnerLocalCap = exchangedDPInRemoteCap(in.m_adapterNumber, out.m_adapterNumber)
                                  .value_or(ReadDPRegister(out, dpregs::DP_LOCAL_CAP));
    // Judges the value read earlier instead of reading the register again, now that the context
    // holds both capabilities.
    CheckDPRegister(context, "IN_ADP_DP_CS_2", cs2, kDPInCs2Rows);
    read.check(dpregs::ADP_DP_CS_3, "IN_ADP_DP_CS_3", kDPInCs3Rows);
    FlushOutput(true);
    // Stores the capability once more from the checked read, so the comparisons that follow use
    // the same value that was just judged.
    context.ownLocalCap = read.check(dpregs::DP_LOCAL_CAP, "IN_ADP_DP_LOCAL_CAP", kDPLocalCapRows, "Verify DP_LOCAL_CAP:");
    read.check(dpregs::DP_REMOTE_CAP, "IN_ADP_DP_REMOTE_CAP", kDPRemoteCapAfterRows, "Verify DP_REMOTE_CAP:");
    read.check(dpregs::DP_STATUS, "IN_ADP_DP_STATUS", kDPInStatusRows, "Verify DP_STATUS:");
    const DPCheckContext common = CommonCapabilityContext(context);
    DPRegisterReader(common, in, DPFlushOnlyWhereAsked, true)
        .check(dpregs::DP_COMMON_CAP, "IN_ADP_DP_COMMON_CAP", kDPCommonCapAfterRows, "Verify DP_COMMON_CAP:");
    FlushOutput(true);
    DPLog().Info("");
    DPLog().Info("Verify ADP_DP_CS_8:");
    read.check(dpregs::ADP_DP_CS_8, "IN_ADP_DP_CS_8", kDPInCs8Rows);
    FlushOutput(true);
    // The registers from ADP_DP_CS_9 on are checked for version 2 routers only; for any other
    // version the verification is complete here.
    if (context.version != 2)
        return;
    DPLog().Info("");
    DPLog().Info("Verifying Added Configuration Capability fields:");
    read.check(dpregs::ADP_DP_CS_9, "IN_ADP_DP_CS_9", kDPInCs9Rows);
    read.check(dpregs::ADP_DP_CS_10, "IN_ADP_DP_CS_10", kDPInCs10Rows);
    read.check(dpregs::ADP_DP_CS_12, "IN_ADP_DP_CS_12", kDPInCs12Rows);
    read.check(dpregs::ADP_DP_CS_13, "IN_ADP_DP_CS_13", kDPInCs13Rows);
    FlushOutput(true);
}
