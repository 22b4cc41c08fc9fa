// The DP IN adapter's tunnel-specific DPCD registers (0xE0000 to 0xE008F),
// read by the operator with a DP reference source and saved in a file: known
// values go into the adapter before the path is built, and every register of
// the dump is compared with configuration space and with what was written.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/TestSuiteLog.h"
#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPCDDump.h"
#include "fabrictests/dptunnelling/DPCDVerdict.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FileCopy.h"
#include "groundwork/ZelException.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// ADP_DP_CS_2 keeps bits 10:0 and 23:13 and takes Granularity 2, Group_ID 7, CM_ID 0xF and Estimated BW 30.
constexpr std::uint32_t kCs2Kept = 0x00FFE7FF;
// Group_ID and CM_ID are written as all ones, so OR alone sets them even though the kept mask
// leaves their old bits in place. Granularity 2 is binary 10 in bits 12:11, which the mask clears
// first. Any smaller Group_ID or CM_ID would need its bits removed from the kept mask too.
constexpr std::uint32_t kCs2Written = 0x1E0FF000;
// Clears bits 31:24 alone, which then take 0x1E, the allocated bandwidth of 30.
constexpr std::uint32_t kStatusKept = 0x00FFFFFF;
constexpr std::uint32_t kStatusWritten = 0x1E000000;
// Clears bits 6:1 only. The written 0x7C is 0x3E shifted left by one, so the six-bit field holds
// 0x3E and bit 0 keeps its old value.
constexpr std::uint32_t kCs13Kept = 0xFFFFFF81;
constexpr std::uint32_t kCs13Written = 0x7C;
// Has to divide the dump size evenly and match the sixteen placeholders of the log line that
// prints the bytes; 144 bytes make nine lines.
constexpr std::uint32_t kExtractedLineBytes = 16;

// The bytes of the Device Identification String as text; what is not printable shows as '.'.
std::string IdentificationText(const std::vector<std::uint8_t>& dump, std::size_t first, std::size_t count)
{
    std::string text;
    // The caller must keep first + count within the dump. The elements are unsigned bytes, so
    // std::isprint never receives a negative value, for which its behaviour would be undefined.
    for (std::size_t i = first; i < first + count; ++i)
        text += std::isprint(dump[i]) ? static_cast<char>(dump[i]) : '.';
    return text;
}

// Compares the folders themselves, not their spelling, so two different paths to one directory
// count as the same.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    // The overload with an error code does not throw. A folder that cannot be examined, or an
    // empty parent path, gives false, and the caller then goes on to copy the file.
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

// Returns exactly 144 bytes or throws, and the register checks rely on that when they index the
// result without bounds checks. No file chosen, a file that does not open, malformed content and a
// wrong byte count all end in an exception.
std::vector<std::uint8_t> DPTunneling::ParseDPCDRegisters()
{
    const std::optional<CSafeString> chosen = CAppState::UserInput()->PickSingleFile(
        "Select the DPCD Data file from the DP Reference Source.", "", "", "");
    // A missing selection and an empty name are treated alike, before a path is built from the
    // string.
    if (!chosen || chosen->empty())
        DoThrow<ZelRunTimeException>("DPCD Data file not selected.");
    const std::filesystem::path file(chosen->std_string());
    // Keeping a copy with the results is optional: without a suite log it is skipped, and a failed
    // copy is only logged. The data is read from the chosen file in either case.
    if (const CTestSuiteLog* suiteLog = CAppState::TestSuiteLog()) {
        const std::string logFolder = suiteLog->GetLogOutputDirectory().std_string();
        // A file that already lies in the log folder is not copied onto itself.
        if (!SameFolder(file.parent_path(), logFolder) &&
            !suiteLog->CopyToLogDir(chosen->get(), ECopyFailType::ReturnEmpty))
            DPLog().Error("Failed to copy DPCD Data file into result directory.");
    }
    std::ifstream in(file);
    if (!in)
        DoThrow<ZelRunTimeException>("Can't open file for read: %s", *chosen);
    DPLog().Info("\nReading file %s:", *chosen);
    // The extension picks the parser and its case counts, so a name ending in ".HEX" is rejected
    // at the first line read.
    const std::vector<std::uint8_t> dump = ReadDPCDDump(in, file.extension().string());
    // The reader stops only between lines, so it can return too many bytes as well as too few. A
    // last line that brings the total to 145 fails here just as a truncated dump does.
    if (dump.size() != kDPCDTunnelBytes)
        DoThrow<ZelRunTimeException>("Unable to extract data for DPCD registers 0xE0000 to 0xE008F. %u bytes extracted.",
                                     unsigned(dump.size()));
    DPLog().Info("\nExtracted Data:");
    for (std::uint32_t line = 0; line < kDPCDTunnelBytes / kExtractedLineBytes; ++line) {
        // Taking sixteen elements from this pointer is within the vector because the size was
        // checked above; the last line starts at offset 128, address 0xE0080.
        const std::uint8_t* b = &dump[line * kExtractedLineBytes];
        DPLog().Info("0x%05X: 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X "
                     "0x%02X 0x%02X 0x%02X 0x%02X",
                     kDPCDTunnelFirst + line * kExtractedLineBytes, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                     b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
    return dump;
}

// The order matters: known values go into the adapter, the path is built, the operator reads the
// DPCD registers while it is up, and only then is the dump compared. The path is torn down last
// because the comparisons still read configuration space.
void DPTunneling::verifyTunnelSpecificDPCDRegisters()
{
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    const DPAvailableAdapter available =
        lookAtAvailableAdapter(router, true, "Could not find Available DP IN Adapter.");
    const DPTunnelingAdapter& adapter = DPAdapterOf(router, available.number, "Could not find Available DP IN Adapter.");
    // Used twice later: as the expected value of bit 7 in 0xE000D, and to decide whether the
    // bandwidth registers are checked at all.
    const bool bwSupport = (available.localCap & dpregs::DP_IN_BW_ALLOCATION_MODE_SUPPORT) != 0;
    DPLog().Info("Setting ADP_DP_CS_2:\n\tGranularity = %u\n\tGroup_ID = %u\n\tCM_ID = 0x%X\n\tEstimated_BW = %u",
                 kDPCDWrittenGranularity, kDPCDWrittenGroupId, kDPCDWrittenCmId, kDPCDWrittenEstimatedBw);
    // Reads the register, keeps the bits in `kept` and sets those in `written`. A DP_STATUS of
    // 0x05001234 becomes 0x1E001234. Bits in neither mask end up as 0. The index counts from the
    // adapter's capability offset, which is added only for the write because ReadDPRegister takes
    // the plain index.
    const auto writeWhole = [&](std::uint16_t index, std::uint32_t kept, std::uint32_t written) {
        const std::uint32_t value = (ReadDPRegister(adapter, index) & kept) | written;
        EUSB4EventCode code{};
        HALWriteDwordToUSB4ConfigSpace(adapter.m_routeString.get(), adapter.m_adapterNumber, "PORT",
                                       static_cast<unsigned short>(adapter.m_capabilityOffset + index), value, &code);
    };
    // All these writes come before setupDPPath, since the later verdicts compare the dump with
    // values written before path setup.
    writeWhole(dpregs::ADP_DP_CS_2, kCs2Kept, kCs2Written);
    DPLog().Info("Setting DP_STATUS Allocated_BW = %u...", kDPCDWrittenAllocatedBw);
    writeWhole(dpregs::DP_STATUS, kStatusKept, kStatusWritten);
    DPLog().Info("Checking DP_LOCAL_CAP ALPM Support...");
    // Decides both whether the exit time is written now and, passed on to verifyBandwidthDPCD,
    // which exit time is expected in the dump.
    const bool alpm = (ReadDPRegister(adapter, dpregs::DP_LOCAL_CAP) & dpregs::ALPM_SUPPORT) != 0;
    if (alpm) {
        DPLog().Info("ALPM is supported: setting IN_ADP_DP_CS_13 CL1 Exit Time to 0x%02X...", kDPCDWrittenCl1ExitTime);
        writeWhole(dpregs::ADP_DP_CS_13, kCs13Kept, kCs13Written);
    } else {
        DPLog().Info("ALPM is not supported: CL1 Exit Time was not set.");
    }
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_NRD_ONLY, HBR3, FourLanes);
    clearAndAckPackets();
    DPLog().Info("Verifying that displays are stable...");
    // A "FAIL" answer is logged as a failure but does not stop the test, so the DPCD registers are
    // still read and compared.
    if (DPAskImage("Press \"PASS\" if display(s) are stable as configured, otherwise press \"FAIL\".\n"))
        DPPass("DP Link is stable and image is visible.");
    else
        DPLog().Write(TEST_STATUS_FAIL, "Stable image not observed by tester.");
    clearAndAckPackets();
    CUserInput& prompt = *CAppState::UserInput();
    const CFormatInfo bullets;
    // The range in these steps has to agree with what ParseDPCDRegisters accepts: 144 bytes from
    // 0xE0000. The file endings matter too, because they select how the saved text is parsed.
    const CSafeString instructions =
        prompt.RichText("On the UCD-500:", true) +
        prompt.BulletList({"Go to the DPCD tab in DP TX", "Read DPCD Registers 0xE0000 to 0xE008F",
                           "Save DPCD Read as a HEX Dump (.hex)"},
                          bullets) +
        prompt.RichText("On the M42D:", true) +
        prompt.BulletList({"Go to the Command Console", "Enter \"auxr 0 e0000 144\"",
                           "Copy the output to a text file (.txt)"},
                          bullets) +
        prompt.RichText("Click Continue to select the file", true);
    showMessageWindow(instructions, "Continue");
    DPLog().Info("");
    DPLog().Info("User initiated DPCD Reference Source read to Tunnel Specific registers.");
    clearAndAckPackets();
    const std::vector<std::uint8_t> d = ParseDPCDRegisters();
    const auto group = [this] {
        clearAndAckPackets();
        FlushOutput(true);
    };
    // Unlike its counterpart in verifyBandwidthDPCD this returns the raw byte, which is why some
    // verdicts below convert it to unsigned.
    const auto at = [&d](std::uint32_t address) { return d[address - kDPCDTunnelFirst]; };

    DPLog().Info("\nIEEE_OUI (0xE0002 - 0xE0000) = 0x%02X 0x%02X 0x%02X", at(0xE0002), at(0xE0001), at(0xE0000));
    // One non-zero byte out of the three is enough; the value itself is not compared with a known
    // identifier.
    DPCDVerdict(at(0xE0000) || at(0xE0001) || at(0xE0002), REQ_DP_TUNNEL_DPCD,
                std::tuple{"IEEE_OUI (0xE0002 - 0xE0000) did not contain a non-zero value."},
                std::tuple{"Verified that IEEE_OUI (0xE0002 - 0xE0000) contains a non-zero value."});
    group();
    DPLog().Info("\nDevice Identification String (0xE0008 - 0xE0003): 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X (%s)",
                 at(0xE0003), at(0xE0004), at(0xE0005), at(0xE0006), at(0xE0007),
                 IdentificationText(d, 3, 5).c_str());
    DPCDVerdict(at(0xE0003) || at(0xE0004) || at(0xE0005) || at(0xE0006) || at(0xE0007), REQ_DP_TUNNEL_DPCD,
                std::tuple{"Device Identification String (0xE0008 - 0xE0003) did not contain a non-zero value."},
                std::tuple{"Verified that Device Identification String (0xE0008 - 0xE0003) contains a non-zero value."});
    group();
    DPLog().Info("\nHardware Revision (0xE0009): 0x%02X", at(0xE0009));
    DPCDVerdict(at(0xE0009) != 0, REQ_DP_TUNNEL_DPCD,
                std::tuple{"Hardware Revision (0xE0009) did not contain a non-zero value."},
                std::tuple{"Verified that Hardware Revision (0xE0009) contains a non-zero value."});
    DPLog().Info("Firmware Revision Major (0xE000A): 0x%02X", at(0xE000A));
    DPCDVerdict(at(0xE000A) != 0, REQ_DP_TUNNEL_DPCD,
                std::tuple{"Firmware Major Revision (0xE000A) did not contain a non-zero value."},
                std::tuple{"Verified that Firmware Major Revision (0xE000A) contains a non-zero value."});
    // The minor revision is only logged and gets no verdict, so a value of 0 is accepted here,
    // unlike the hardware and major revisions above.
    DPLog().Info("Firmware Minor Revision (0xE000B): 0x%02X", at(0xE000B));
    group();

    // One byte carries three support flags and five reserved bits. For example, 0xC1 has all three
    // flags set and bits 5:1 clear, and 0xC3 would fail the reserved check with 0x01.
    const std::uint8_t support = at(0xE000D);
    const unsigned tunneling = DPCDBits(support, 0, 0);
    const unsigned panelReplay = DPCDBits(support, 6, 6);
    const unsigned bwMode = DPCDBits(support, 7, 7);
    DPLog().Info("\nDP Tunneling and Panel Replay (0xE000D): 0x%02X\n  DP_Tunneling_Support = %ub\n  "
                 "Panel_Replay_Tunneling_Optimization_Support = %ub\n  DP_IN_BW_Allocation_Mode_Support = %ub",
                 support, tunneling, panelReplay, bwMode);
    // This flag has a fixed expected value, while the two after it must match what configuration
    // space reports.
    DPCDVerdict(tunneling == 1, REQ_DP_TUNNELING_SUPPORT_DPCD, std::tuple{"DP_Tunneling_Support is not 1b (Got %ub)", tunneling},
                std::tuple{"Verified that DP_Tunneling_Support is %ub", tunneling});
    const std::uint32_t common = ReadDPRegister(adapter, dpregs::DP_COMMON_CAP);
    const unsigned commonPanel = (common & dpregs::PANEL_REPLAY_SUPPORT) ? 1 : 0;
    DPCDVerdict(panelReplay == commonPanel, REQ_DP_TUNNELING_SUPPORT_DPCD,
                std::tuple{"Panel_Replay_Tunneling_Optimization_Support in DPCD (%ub) does not match the value found in "
                           "USB4 Configuration Space (%ub)",
                           panelReplay, commonPanel},
                std::tuple{"Verified that Panel_Replay_Tunneling_Optimization_Support is %ub, which matches the value "
                           "found in USB4 Configuration Space.",
                           panelReplay});
    // This expectation comes from the local capability read at the start, whereas the panel replay
    // flag is held against DP_COMMON_CAP.
    const unsigned localBwMode = bwSupport ? 1 : 0;
    DPCDVerdict(bwMode == localBwMode, REQ_DP_TUNNELING_SUPPORT_DPCD,
                std::tuple{"DP_IN_BW_Allocation_Mode_Support in DPCD (%ub) does not match the value found in USB4 "
                           "Configuration Space (%ub)",
                           bwMode, localBwMode},
                std::tuple{"Verified that DP_IN_BW_Allocation_Mode_Support is %ub, which matches the value found in "
                           "USB4 Configuration Space",
                           bwMode});
    const unsigned reservedD = DPCDBits(support, 5, 1);
    DPCDVerdict(reservedD == 0, REQ_DP_TUNNELING_SUPPORT_DPCD,
                std::tuple{"The Reserved Bits in DP Tunneling and Panel Replay (0xE000D) are not 0 (Got 0x%02X)",
                           reservedD},
                std::tuple{"Verified that the Reserved Bits in DP Tunneling and Panel Replay (0xE000D) are 0x%02X",
                           reservedD});
    group();
    const unsigned adapterNumber = adapter.m_adapterNumber;
    DPLog().Info("\nDP_IN_ADAPTER_INFO (0xE000E): 0x%02X", at(0xE000E));
    DPCDVerdict(at(0xE000E) == adapterNumber, REQ_DP_TUNNEL_DPCD,
                std::tuple{"DP_IN_ADAPTER_INFO (0xE000E) was not set to %u, the DP IN Adapter number of the path (Got "
                           "0x%02X)",
                           adapterNumber, unsigned(at(0xE000E))},
                std::tuple{"Verified that DP_IN_ADAPTER_INFO (0xE000E) was set to %u, the DP IN Adapter number of the "
                           "path",
                           adapterNumber});
    DPLog().Info("\nUSB4_DRIVER_ID (0xE000F): 0x%02X", at(0xE000F));
    // The whole byte is compared, so the upper four bits must be 0 beside the four-bit CM_ID of
    // 0xF.
    DPCDVerdict(at(0xE000F) == kDPCDWrittenCmId, REQ_DP_TUNNEL_DPCD,
                std::tuple{"USB4_DRIVER_ID was not set to 0x%02X, which was the value written to ADP_DP_CS_2.CM_ID "
                           "before path setup (Got 0x%02X)",
                           kDPCDWrittenCmId, unsigned(at(0xE000F))},
                std::tuple{"Verified that USB4_DRIVER_ID was set to 0x%02X, which is the value written to "
                           "ADP_DP_CS_2.CM_ID before path setup",
                           kDPCDWrittenCmId});
    group();
    DPLog().Info("\nUSB4_ROUTER_TOPOLOGY_ID (0xE001F - 0xE001B): 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X", at(0xE001B),
                 at(0xE001C), at(0xE001D), at(0xE001E), at(0xE001F));
    const std::uint32_t topologyLow = ReadRouterDword(router, dpregs::ROUTER_CS_2);
    const std::uint32_t topologyHigh = ReadRouterDword(router, dpregs::ROUTER_CS_3);
    // Each level of the topology takes the low six bits of its own byte: four from ROUTER_CS_2,
    // lowest byte first, and the fifth from ROUTER_CS_3. A ROUTER_CS_2 of 0x00000301 gives 0x01,
    // 0x03, 0, 0.
    const std::array<std::uint32_t, 5> topology = {topologyLow & 0x3F, (topologyLow >> 8) & 0x3F,
                                                   (topologyLow >> 16) & 0x3F, (topologyLow >> 24) & 0x3F,
                                                   topologyHigh & 0x3F};
    // Element i belongs to address 0xE001B + i. The dump byte is not masked, so anything in its
    // top two bits makes the comparison fail.
    for (std::uint32_t i = 0; i < topology.size(); ++i) {
        const std::uint32_t address = 0xE001B + i;
        const unsigned got = at(address);
        DPCDVerdict(got == topology[i], REQ_DP_TUNNEL_DPCD,
                    std::tuple{"USB4_ROUTER_TOPOLOGY_ID at Byte 0x%05X does not match 0x%02X from Configuration Space "
                               "(Got 0x%02X)",
                               address, topology[i], got},
                    std::tuple{"Verified that USB4_ROUTER_TOPOLOGY_ID at Byte 0x%05X is 0x%02X, which matches "
                               "Configuration Space",
                               address, topology[i]});
    }
    group();
    // Adapters without bandwidth allocation mode skip these registers without a verdict; their
    // missing support was already compared through 0xE000D.
    if (bwSupport)
        verifyBandwidthDPCD(adapter, d, alpm);
    clearAndAckPackets();
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}
