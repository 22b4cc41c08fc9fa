// The tunnel-specific DPCD registers of bandwidth allocation mode
// (0xE0020 on), checked when the DP IN adapter supports the mode: what the
// connection manager wrote, the NRD link rate and lane count, the CL1 exit
// time, the channel coding and link rates of the common capability, and the
// reserved bytes.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPCDDump.h"
#include "fabrictests/dptunnelling/DPCDVerdict.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPRequirements.h"

#include <array>

namespace {

// DP_TUNNELING_MAX_LINK_RATE by NRD Max Link Rate, DP_TUNNELING_MAX_LANE_COUNT by NRD Max Lane Count.
constexpr std::array<std::uint8_t, 4> kDPCDLinkRates = {0x06, 0x0A, 0x14, 0x1E};
// The index is the encoded NRD Max Lane Count, so 0, 1 and 2 expect 1, 2 and 4 lanes. An encoded 3
// has no entry and is turned away by the size check before the lookup.
constexpr std::array<std::uint8_t, 3> kDPCDLaneCounts = {1, 2, 4};
constexpr std::uint32_t kFirstReservedByte = 0xE0034;
// This is offset 143 from 0xE0000, the last element of a 144-byte dump. A larger value would make
// the reserved-byte loop read past the end of the vector.
constexpr std::uint32_t kLastByte = 0xE008F;

// A byte whose every bit is reserved: 0 expected.
void ReservedByte(std::uint32_t address, unsigned got)
{
    // The failure text takes the address, the expected zero and the byte found. The pass text
    // needs only the first two, because the byte equals the expected value there.
    DPCDVerdict(got == 0, REQ_DP_TUNNEL_DPCD,
                std::tuple{"The Reserved Byte at 0x%05X is not 0x%02X (Got 0x%02X)", address, 0u, got},
                std::tuple{"Verified that the Reserved Byte at 0x%05X is 0x%02X", address, 0u});
}

// The reserved bits of a register whose name the texts give.
void ReservedBits(const char* register_, unsigned got, EUSB4_Assertions requirement = REQ_DP_TUNNEL_DPCD)
{
    // The register name becomes part of the format string, not an argument to it, so it must not
    // contain a percent sign. Both strings are named locals because the tuples carry only the
    // pointers from get(), which have to stay valid during the call.
    const CSafeString fail = CSafeString(register_) + " Reserved bits are not 0x%02X (Got 0x%02X)";
    const CSafeString pass = CSafeString("Verified that ") + register_ + " Reserved bits are 0x%02X";
    DPCDVerdict(got == 0, requirement, std::tuple{fail.get(), 0u, got}, std::tuple{pass.get(), 0u});
}

// A lane support bit of the DPCD against its DP_COMMON_CAP bit.
void LaneSupportBit(const char* name, unsigned got, unsigned common, const char* field, const char* suffix)
{
    // Here `name` and `suffix` are joined into the format, while `field` goes in through %s. With
    // got 0 and common 1 the text reads "10Gbps per Lane Support is 0b, despite DP_COMMON_CAP in
    // Configuration Space reporting 1b for ...", closed by the suffix.
    const CSafeString fail =
        CSafeString(name) + " is %ub, despite DP_COMMON_CAP in Configuration Space reporting %ub for %s" + suffix;
    const CSafeString pass = CSafeString("Verified that ") + name + " is %ub which matches Configuration Space";
    // Both values must already be reduced to 0 or 1, since they are compared as plain numbers and
    // printed with a "b" behind them.
    DPCDVerdict(got == common, REQ_DP_TUNNEL_DPCD, std::tuple{fail.get(), got, common, field},
                std::tuple{pass.get(), got});
}

} // namespace

// Expects the complete 144-byte dump taken while the path was up, and the same `alpm` answer that
// decided whether the CL1 exit time was written. Configuration space is read afresh here, so the
// path must still exist. A mismatch is reported as a verdict and the checks go on to the next
// register.
void DPTunneling::verifyBandwidthDPCD(const DPTunnelingAdapter& adapter, const std::vector<std::uint8_t>& dump,
                                      bool alpm)
{
    // Turns a DPCD address into a dump offset, so 0xE0020 reads element 32. There is no bounds
    // check; the caller's size check on the dump is what keeps the index valid. The result is
    // widened to unsigned to suit the format arguments.
    const auto at = [&dump](std::uint32_t address) { return unsigned(dump[address - kDPCDTunnelFirst]); };
    // Runs after the verdicts of each group, so that packets are dealt with and output is flushed
    // between groups instead of once at the end.
    const auto group = [this] {
        clearAndAckPackets();
        FlushOutput(true);
    };
    // This one reading serves three checks: the connection manager's mode support bit here, and
    // the NRD link rate and lane count further down.
    const std::uint32_t cs2 = ReadDPRegister(adapter, dpregs::ADP_DP_CS_2);
    const unsigned driverBw = DPCDBits(at(0xE0020), 7, 7);
    // The masked register bit is reduced to 0 or 1 so that it can be compared with bit 7 of the
    // DPCD byte. With the support bit set, 0x80 passes both this check and the reserved-bits check
    // below.
    const unsigned cmms = (cs2 & dpregs::CM_BW_ALLOCATION_MODE_SUPPORT) ? 1 : 0;
    DPLog().Info("\nUSB4_DRIVER_DW_CAPABILITY (0xE0020): 0x%02X\n  USB4_Driver_BW_Allocation_Mode_Support = %ub",
                 at(0xE0020), driverBw);
    DPCDVerdict(driverBw == cmms, REQ_DP_DRIVER_BW_DPCD,
                std::tuple{"USB4_Driver_BW_Allocation_Mode_Support does not match %ub from Configuration Space (Got "
                           "%ub)",
                           cmms, driverBw},
                std::tuple{"Verified that USB4_Driver_BW_Allocation_Mode_Support is %ub, which matches Configuration "
                           "Space",
                           driverBw});
    // The reserved bits of this register count against the driver requirement, so the default
    // requirement of ReservedBits is overridden.
    ReservedBits("USB4_DRIVER_DW_CAPABILITY (0xE0020)", DPCDBits(at(0xE0020), 6, 0), REQ_DP_DRIVER_BW_DPCD);
    group();
    // The three-bit field is compared with the constant written before path setup, not with a new
    // reading of ADP_DP_CS_2. If the written mask changes in verifyTunnelSpecificDPCDRegisters,
    // the constant must change with it.
    const unsigned groupId = DPCDBits(at(0xE0021), 2, 0);
    DPLog().Info("\nDP_IN_ADAPTER_TUNNEL_INFORMATION (0xE0021): 0x%02X\n  Group_ID = 0x%X", at(0xE0021), groupId);
    DPCDVerdict(groupId == kDPCDWrittenGroupId, REQ_DP_TUNNEL_DPCD,
                std::tuple{"Group_ID is not 0x%X, which was the value written to ADP_DP_CS_2.Group_ID before path "
                           "setup (Got 0x%X)",
                           kDPCDWrittenGroupId, groupId},
                std::tuple{"Verified that Group_ID is 0x%X, which is the value written to ADP_DP_CS_2.Group_ID before "
                           "path setup",
                           kDPCDWrittenGroupId});
    ReservedBits("DP_IN_ADAPTER_TUNNEL_INFORMATION (0xE0021)", DPCDBits(at(0xE0021), 7, 3));
    group();
    // Granularity fills bits 1:0 and the other six bits are checked as reserved, so a written
    // granularity of 2 passes only as the byte 0x02.
    const unsigned granularity = DPCDBits(at(0xE0022), 1, 0);
    DPLog().Info("\nDP_BW_GRANULARITY (0xE0022): 0x%02X\n  Granularity = 0x%X", at(0xE0022), granularity);
    DPCDVerdict(granularity == kDPCDWrittenGranularity, REQ_DP_TUNNEL_DPCD,
                std::tuple{"Granularity is not 0x%X, which was the value written to ADP_DP_CS_2.Granularity before "
                           "path setup (Got 0x%X)",
                           kDPCDWrittenGranularity, granularity},
                std::tuple{"Verified that Granularity is 0x%X, which is the value written to ADP_DP_CS_2.Granularity "
                           "before path setup",
                           kDPCDWrittenGranularity});
    ReservedBits("DP_BW_GRANULARITY (0xE0022)", DPCDBits(at(0xE0022), 7, 2));
    group();
    DPLog().Info("\nESTIMATED_BW (0xE0023): 0x%02X", at(0xE0023));
    // The whole byte is the value here, with no reserved part. The log shows it in hexadecimal and
    // the verdict in decimal, so a written 30 appears as 0x1E and then as 30d.
    DPCDVerdict(at(0xE0023) == kDPCDWrittenEstimatedBw, REQ_DP_TUNNEL_DPCD,
                std::tuple{"ESTIMATED_BW (0xE0023) is not %ud, which is the value written to ADP_DP_CS_2.Estimated_BW "
                           "before path setup (Got %ud)",
                           kDPCDWrittenEstimatedBw, at(0xE0023)},
                std::tuple{"Verified that ESTIMATED_BW (0xE0023) is %ud, which is the value written to "
                           "ADP_DP_CS_2.Estimated_BW before path setup",
                           kDPCDWrittenEstimatedBw});
    group();
    // Who set the allocation decides what to expect. Once the DPTX has enabled the mode, its own
    // request replaces the value that was put into DP_STATUS before path setup.
    const bool dptxMode = (ReadDPRegister(adapter, dpregs::ADP_DP_CS_8) & dpregs::DPTX_BW_ALLOCATION_MODE_ENABLE) != 0;
    // Only the low eight bits of the requested bandwidth are kept, because the DPCD register it is
    // compared with is one byte wide.
    const unsigned allocated =
        dptxMode ? static_cast<unsigned>(static_cast<std::uint32_t>(m_dpBandwidth) & 0xFF) : kDPCDWrittenAllocatedBw;
    // Completes both the failure and the pass sentence, so the log tells which source the expected
    // value came from.
    const char* why = dptxMode ? " as requested by DPTX"
                               : ", which is the value written to DP_STATUS.Allocated_BW before path setup";
    DPLog().Info("\nALLOCATED_BW (0xE0024): 0x%02X", at(0xE0024));
    DPCDVerdict(at(0xE0024) == allocated, REQ_DP_TUNNEL_DPCD,
                std::tuple{"ALLOCATED_BW (0xE0024) is not %ud%s (Got %ud)", allocated, why, at(0xE0024)},
                std::tuple{"Verified that ALLOCATED_BW (0xE0024) is %ud%s", allocated, why});
    group();
    DPLog().Info("\nReserved (0xE0026): 0x%02X\nReserved (0xE0027): 0x%02X", at(0xE0026), at(0xE0027));
    ReservedByte(0xE0026, at(0xE0026));
    ReservedByte(0xE0027, at(0xE0027));
    group();
    const std::uint32_t nrdRate = dpregs::NRD_MAX_LINK_RATE.Get(cs2);
    DPLog().Info("\nDP_TUNNELING_MAX_LINK_RATE (0xE0028): 0x%02X", at(0xE0028));
    // The encoded rate comes from the device and indexes the table, so it is checked first. An
    // encoded 2 expects 0x14; a value of 4 or more is logged as a failure and the DPCD byte is not
    // compared.
    if (nrdRate >= kDPCDLinkRates.size()) {
        DPLog().Write(TEST_STATUS_FAIL, "%s field in DP IN Adapter Configuration Space contains an invalid value (0x%X).",
                      "NRD Max Link Rate _NRD MLR_", nrdRate);
    } else {
        const CSafeString rate = getLinkRateString(static_cast<std::uint8_t>(nrdRate));
        const unsigned expected = kDPCDLinkRates[nrdRate];
        DPCDVerdict(at(0xE0028) == expected, REQ_DP_TUNNEL_DPCD,
                    std::tuple{"DP_TUNNELING_MAX_LINK_RATE (0xE0028) is not 0x%02X for a NRD Max Link Rate of %s (Got "
                               "0x%02X)",
                               expected, rate, at(0xE0028)},
                    std::tuple{"Verified that DP_TUNNELING_MAX_LINK_RATE (0xE0028) is 0x%02X for a NRD Max Link Rate "
                               "of %s.",
                               expected, rate});
    }
    const std::uint32_t nrdLanes = dpregs::NRD_MAX_LANE_COUNT.Get(cs2);
    DPLog().Info("DP_TUNNELING_MAX_LANE_COUNT (0xE0029): 0x%02X", at(0xE0029));
    // Same guard as for the link rate: without it an encoded 3 would read past the three-entry
    // table.
    if (nrdLanes >= kDPCDLaneCounts.size()) {
        DPLog().Write(TEST_STATUS_FAIL, "%s field in DP IN Adapter Configuration Space contains an invalid value (0x%X).",
                      "NRD Max Lane Count _NRD MLC_", nrdLanes);
    } else {
        const CSafeString lanes = getLaneCountString(static_cast<std::uint8_t>(nrdLanes));
        const unsigned expected = kDPCDLaneCounts[nrdLanes];
        DPCDVerdict(at(0xE0029) == expected, REQ_DP_TUNNEL_DPCD,
                    std::tuple{"DP_TUNNELING_MAX_LANE_COUNT (0xE0029) is not 0x%02X for a NRD Max Lane Count of %s "
                               "(Got 0x%02X)",
                               expected, lanes, at(0xE0029)},
                    std::tuple{"Verified that DP_TUNNELING_MAX_LANE_COUNT (0xE0029) is 0x%02X for a NRD Max Lane "
                               "Count of %s.",
                               expected, lanes});
    }
    group();
    const unsigned exitTime = DPCDBits(at(0xE002A), 5, 0);
    // Without ALPM the caller leaves IN_ADP_DP_CS_13 alone and the DPCD field has to be 0. With
    // ALPM it must return the exit time that was written.
    const unsigned expectedExit = alpm ? kDPCDWrittenCl1ExitTime : 0;
    const char* does = alpm ? "does" : "does NOT";
    DPLog().Info("\nUSB4_CL1Exit_time (0xE002A): 0x%02X\n  USB4_CL1Exit_time = 0x%02X", at(0xE002A), exitTime);
    DPCDVerdict(exitTime == expectedExit, REQ_DP_TUNNEL_DPCD,
                std::tuple{"USB4_CL1Exit_time is not 0x%02X on a port that %s support ALPM (Got 0x%02X)", expectedExit,
                           does, exitTime},
                std::tuple{"Verified that USB4_CL1Exit_time is 0x%02X on a port that %s support ALPM", expectedExit,
                           does});
    ReservedBits("USB4_CL1Exit_time (0xE002A)", DPCDBits(at(0xE002A), 7, 6));
    group();
    const std::uint32_t common = ReadDPRegister(adapter, dpregs::DP_COMMON_CAP);
    // Gives 0 or 1 whatever the position of the mask, to match what DPCDBits returns for a single
    // bit.
    const auto commonBit = [common](std::uint32_t bit) { return (common & bit) ? 1u : 0u; };
    const unsigned coding = DPCDBits(at(0xE002B), 0, 0);
    DPLog().Info("\nDP_TUNNELING_MAIN_LINK_CHANNEL_CODING (0xE002B): 0x%02X\n  128b132b_DP_Supported = %ub",
                 at(0xE002B), coding);
    constexpr const char* kUhbr10Field = "128B_132b Link Layer & 10GbpS_Lane Support";
    // Channel coding and the 10Gbps rate are both held against the same UHBR10 bit, so the two
    // DPCD registers have to agree with each other as well.
    LaneSupportBit("128b132b_DP_Supported", coding, commonBit(dpregs::UHBR10_SUPPORT), kUhbr10Field, "");
    ReservedBits("DP_TUNNELING_MAIN_LINK_CHANNEL_CODING (0xE002B)", DPCDBits(at(0xE002B), 7, 1));
    group();
    const std::uint8_t rates = static_cast<std::uint8_t>(at(0xE002C));
    // The bits do not follow the order of speed: bit 1 is 20Gbps and bit 2 is 13.5Gbps. A byte of
    // 0x05 therefore means 10Gbps and 13.5Gbps.
    DPLog().Info("\nDP_TUNNELING_128b132b_LINK_RATE (0xE002C): 0x%02X\n  10Gbps per Lane Support: %ub\n  20Gbps per "
                 "Lane Support: %ub\n  13.5Gbps per Lane Support: %ub",
                 unsigned(rates), DPCDBits(rates, 0, 0), DPCDBits(rates, 1, 1), DPCDBits(rates, 2, 2));
    LaneSupportBit("10Gbps per Lane Support", DPCDBits(rates, 0, 0), commonBit(dpregs::UHBR10_SUPPORT), kUhbr10Field,
                   ".");
    LaneSupportBit("20Gbps per Lane Support", DPCDBits(rates, 1, 1), commonBit(dpregs::UHBR20_SUPPORT),
                   "20GbpS_Lane Support", ".");
    LaneSupportBit("13.5Gbps per Lane Support", DPCDBits(rates, 2, 2), commonBit(dpregs::UHBR13_5_SUPPORT),
                   "13_5GbpS_Lane Support", ".");
    ReservedBits("DP_TUNNELING_128b132b_LINK_RATE (0xE002C)", DPCDBits(rates, 7, 3));
    group();
    DPLog().Info("");
    ReservedByte(0xE002E, at(0xE002E));
    ReservedByte(0xE002F, at(0xE002F));
    // Each non-zero byte gets its own failure, but a clean range of 92 bytes gets a single pass
    // line; this flag holds back that line after a failure.
    bool allZero = true;
    for (std::uint32_t address = kFirstReservedByte; address <= kLastByte; ++address) {
        if (at(address) == 0)
            continue;
        allZero = false;
        // The text has "0xE00" fixed and prints only the low byte, so 0xE0034 shows correctly.
        // This holds only while the whole range stays below 0xE0100.
        DPRequirementFailure(REQ_DP_TUNNEL_DPCD, "The Reserved Byte at 0xE00%02X is not 0x%02X (Got 0x%02X)",
                             address & 0xFF, 0u, at(address));
    }
    if (allZero)
        DPPass("Verified that the Reserved Bytes at 0xE008F-0xE0034 are 0x%02X", 0u);
    group();
}
