// HDCP over every DP link coding the adapter under test supports: 8b/10b SST
// always, 8b/10b MST with MST capability, 128b/132b with its lane support;
// the HDCP lists run once per coding.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <string>
#include <vector>

namespace {

struct HdcpCoding
{
    const char* name;
    const char* heading;
};
constexpr HdcpCoding kHdcpCodings[] = {
    {"8b/10b SST", "Running HDCP Tests with 8b/10b SST DP Link..."},
    {"8b/10b MST", "Running HDCP Tests with 8b/10b MST DP Link..."},
    {"128b/132b", "Running HDCP Tests with 128b/132b DP Link..."},
};
constexpr unsigned kHdcpSeparator = 54;

} // namespace

void DPTunneling::runHDCPIterations(bool dpIn)
{
    const std::uint32_t local = availableAdapterLocalCap(dpIn);
    std::vector<std::uint8_t> codings{0};
    if ((local & dpregs::MST_CAPABILITY) != 0)
        codings.push_back(1);
    if ((local & dpregs::UHBR10_SUPPORT) != 0)
        codings.push_back(2);
    const SETUP_TYPE type = m_setup.m_setupType;
    const std::string separator(kHdcpSeparator, '=');
    for (const std::uint8_t coding : codings) {
        if (coding >= std::size(kHdcpCodings))
            DoThrow<ZelRunTimeException>("Internal Error: Invalid HDCP Iteration.");
        const CFormattedString prompt = dpIn ? CFormattedString("Please configure the DP Reference Sink to use %s for the "
                                                                "DP link.",
                                                                kHdcpCodings[coding].name)
                                             : CFormattedString("Please configure the DP Reference %s to use %s for the "
                                                                "DP link.",
                                                                type == DC_DEV_UFP1_DPOUT_02 ? "Sink" : "Source",
                                                                kHdcpCodings[coding].name);
        showMessageWindow(prompt.Text(), "Continue");
        DPLog().Info("");
        DPLog().Info("%s", separator.c_str());
        DPLog().Info(DPBoldFormat(), "%s", kHdcpCodings[coding].heading);
        DPLog().Info("%s", separator.c_str());
        DPLog().Info("");
        FlushOutput(true);
        if (dpIn || type == DC_DEV_UFP1_DPOUT_02) {
            verifyDPCTSSourceDeviceHDCP1AReceiver();
            verifyDPCTSSourceDeviceHDCP1BRepeater();
        } else if (type == DC_DEV_UFP1_DPOUT_04 || type == DC_DEV_UFP1_DPOUT_05) {
            verifyDPCTSSourceDeviceHDCP2CTransmitter();
        } else {
            DoThrow<ZelRunTimeException>("Internal Error: Invalid Setup Type: %s",
                                         Setup::SetupTypeString(type, ANALYZER_BETWEEN_UNITS));
        }
    }
}

void DPTunneling::runHDCPTestForDPIN() { runHDCPIterations(true); }

void DPTunneling::runHDCPTestForDPOUT() { runHDCPIterations(false); }
