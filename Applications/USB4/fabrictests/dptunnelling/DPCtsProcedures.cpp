// The CTS procedure family: one member per DP CTS chapter and role, each a
// heading, a separator length and the list it shows (the answer "only
// through DP tunnelling" chooses the second list of a pair).
#include "fabrictests/dptunnelling/DPTunneling.h"

namespace {

// The DP IN members write no empty line after their heading; the DSC, LTTPR and HDCP members flush after the set-up.
constexpr bool kEmptyLine = true;
constexpr bool kNoEmptyLine = false;
constexpr bool kFlush = true;
constexpr bool kNoFlush = false;

} // namespace

void DPTunneling::verifyDPCTSDeviceServicesTestProceduresDPIN(bool tunnelOnly)
{
    runCtsProcedure("Part 1 - Source Device Services Test Procedures", 46, kNoEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSourceDeviceServicesDPINTunnelOnly : m_ctsSourceDeviceServicesDPIN);
}

void DPTunneling::verifyDPCTSDeviceLinkServicesTestProceduresDPIN(bool tunnelOnly)
{
    runCtsProcedure("Part 2 - Source Device Link Services Test Procedures", 51, kNoEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSourceLinkServicesDPINTunnelOnly : m_ctsSourceLinkServicesDPIN);
}

void DPTunneling::verifyDPCTSSourceIsochronousTransportServicesTestProceduresDPIN(bool tunnelOnly)
{
    runCtsProcedure("Part 3 - Source Isochronous Transport Services Test Procedures", 61, kNoEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSourceIsochronousDPINTunnelOnly : m_ctsSourceIsochronousDPIN);
}

void DPTunneling::verifyDPCTSSourceDevicesFECTestProceduresDPIN(bool tunnelOnly)
{
    runCtsProcedure("Part 4 - Source Devices FEC Test Procedures", 41, kNoEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSourceFECDPINTunnelOnly : m_ctsSourceFECDPIN);
}

void DPTunneling::verifyDPCTSSourceDevicesDSCTestProceduresDPIN(bool tunnelOnly)
{
    runCtsProcedure("Part 5 - Source Devices DSC Test Procedures", 41, kNoEmptyLine, kFlush,
                    tunnelOnly ? m_ctsSourceDSCDPINTunnelOnly : m_ctsSourceDSCDPIN);
}

void DPTunneling::verifyDPCTSSourceLTTPRTestProceduresDPIN(bool tunnelOnly)
{
    runCtsProcedure("Part 6 - Source Device LTTPR Test Procedures", 41, kNoEmptyLine, kFlush,
                    tunnelOnly ? m_ctsSourceLTTPRDPINTunnelOnly : m_ctsSourceLTTPRDPIN);
}

void DPTunneling::verifyDPCTSSourceDeviceServicesTestProceduresDPOUT()
{
    runCtsProcedure("Part 1 - Source Device Services Test Procedures", 46, kEmptyLine, kNoFlush,
                    m_ctsSourceDeviceServicesDPOUT);
}

void DPTunneling::verifyDPCTSSourceDeviceLinkServicesTestProceduresDPOUT()
{
    runCtsProcedure("Part 2 - Source Device Link Services Test Procedures", 51, kEmptyLine, kNoFlush,
                    m_ctsSourceLinkServicesDPOUT);
}

void DPTunneling::verifyDPCTSSourceIsochronousTransportServicesTestProceduresDPOUT()
{
    runCtsProcedure("Part 3 - Source USB4 DP CTS Isochronous Transport Services Test Procedures", 61, kEmptyLine,
                    kNoFlush, m_ctsSourceIsochronousDPOUT);
}

void DPTunneling::verifyDPCTSSourceDevicesFECTestProceduresDPOUT()
{
    runCtsProcedure("Part 4 - Source USB4 DP CTS Devices FEC Test Procedures", 41, kEmptyLine, kNoFlush,
                    m_ctsSourceFECDPOUT);
}

void DPTunneling::verifyDPCTSSourceDevicesDSCTestProceduresDPOUT()
{
    runCtsProcedure("Part 5 - Source USB4 DP CTS Devices DSC Test Procedures", 41, kEmptyLine, kFlush,
                    m_ctsSourceDSCDPOUT);
}

void DPTunneling::verifyDPCTSSourceDeviceEmbeddedLTTPRTestProceduresDPOUT()
{
    runCtsProcedure("Part 6 - Source Device Embedded LTTPR Test Procedures", 41, kEmptyLine, kFlush,
                    m_ctsSourceEmbeddedLTTPRDPOUT);
}

void DPTunneling::verifyDPCTSSinkDeviceServicesTestProceduresDPOUT(bool tunnelOnly)
{
    runCtsProcedure("Part 1 - Sink Device Services Test Procedures", 46, kEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSinkDeviceServicesDPOUTTunnelOnly : m_ctsSinkDeviceServicesDPOUT);
}

void DPTunneling::verifyDPCTSSinkDeviceLinkServicesTestProceduresDPOUT(bool tunnelOnly)
{
    runCtsProcedure("Part 2 - Sink Device Link Services Test Procedures", 51, kEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSinkLinkServicesDPOUTTunnelOnly : m_ctsSinkLinkServicesDPOUT);
}

void DPTunneling::verifyDPCTSSinkIsochronousTransportServicesTestProceduresDPOUT(bool tunnelOnly)
{
    runCtsProcedure("Part 3 - Sink USB4 DP CTS Isochronous Transport Services Test Procedures", 61, kEmptyLine,
                    kNoFlush, tunnelOnly ? m_ctsSinkIsochronousDPOUTTunnelOnly : m_ctsSinkIsochronousDPOUT);
}

void DPTunneling::verifyDPCTSSinkDevicesFECTestProceduresDPOUT(bool tunnelOnly)
{
    runCtsProcedure("Part 4 - Sink USB4 DP CTS Devices FEC Test Procedures", 41, kEmptyLine, kNoFlush,
                    tunnelOnly ? m_ctsSinkFECDPOUTTunnelOnly : m_ctsSinkFECDPOUT);
}

void DPTunneling::verifyDPCTSSinkDevicesDSCTestProceduresDPOUT(bool tunnelOnly)
{
    runCtsProcedure("Part 5 - Sink USB4 DP CTS Devices DSC Test Procedures", 41, kEmptyLine, kFlush,
                    tunnelOnly ? m_ctsSinkDSCDPOUTTunnelOnly : m_ctsSinkDSCDPOUT);
}

void DPTunneling::verifyDPCTSSinkDeviceEmbeddedLTTPRTestProceduresDPOUT(bool tunnelOnly)
{
    runCtsProcedure("Part 6 - Sink Device Embedded LTTPR Test Procedures", 41, kEmptyLine, kFlush,
                    tunnelOnly ? m_ctsSinkEmbeddedLTTPRDPOUTTunnelOnly : m_ctsSinkEmbeddedLTTPRDPOUT);
}

void DPTunneling::verifyDPCTSSourceDeviceHDCP1AReceiver()
{
    runCtsProcedure("Part 1 - USB4 DP CTS HDCP Downstream Procedure with Receiver", 54, kEmptyLine, kFlush,
                    m_ctsHDCP1AReceiver);
}

void DPTunneling::verifyDPCTSSourceDeviceHDCP1BRepeater()
{
    runCtsProcedure("Part 2 - USB4 DP CTS HDCP Downstream Procedure with Repeater", 54, kEmptyLine, kFlush,
                    m_ctsHDCP1BRepeater);
}

void DPTunneling::verifyDPCTSSourceDeviceHDCP2CTransmitter()
{
    runCtsProcedure("Part 3 - USB4 DP CTS HDCP Upstream Procedure with Transmitter", 57, kEmptyLine, kFlush,
                    m_ctsHDCP2CTransmitter);
}

void DPTunneling::verifyDPCTSLTTPRTests(bool dpIn)
{
    runCtsProcedure(nullptr, 0, kEmptyLine, kFlush, dpIn ? m_ctsLTTPRDPIN : m_ctsLTTPRDPOUT);
}
