// The DP adapter register checks as data: one row a field, in the order the
// checks run. Rows marked before() belong to the checks with nothing
// attached, after() to the checks after connect; dpIn()/dpOut() to one side.
#include "fabrictests/dptunnelling/DPCheckTables.h"

namespace {

using enum DPConv;
using enum DPRowCondition;

constexpr BitField kWhole{0, 32};
constexpr BitField kPav{0, 4};
constexpr BitField kDpcdRev{4, 4};
constexpr BitField kRate{8, 4};
constexpr BitField kLaneCountField{12, 3};

// The adapter-type row and ADP_CS_1's pass conversions differ by side and check.
constexpr DPFieldRow kAdpCs1[] = {
    Row("Reserved 20:31", {20, 12}, Value(0), Hex03, Hex).v1().dpIn().before(),
    Row("Reserved 20:31", {20, 12}, Value(0), Hex03).v1().dpIn().after(),
    Row("Reserved 20:31", {20, 12}, Value(0), Hex03).v1().dpOut(),
    Row("Received Bytes Counter Enable _RBE_", Bit(21), Value(0), Ub).v2(),
    Row("Lock Bytes Counter with TimeOffsetFromHR Low Enable _LBE_", Bit(23), Value(0), Ub).v2(),
    Row("Reserved 24:31", {24, 8}, Value(0), Hex02, Hex).v2().dpIn(),
    Row("Reserved 24:31", {24, 8}, Value(0), Hex02).v2().dpOut(),
};
constexpr DPFieldRow kAdpCs2[] = {
    Row("Adapter Type", {0, 24}, Value(0x0E0101), Hex06).dpIn(),
    Row("Adapter type", {0, 24}, Value(0x0E0102), Hex06).dpOut(),
    Row("Reserved 24:31", {24, 8}, Value(0x01), Hex02),
};
constexpr DPFieldRow kAdpCs3[] = {
    Row("Reserved 0:19", {0, 20}, Value(0), Hex05),
    Row("Reserved 26:28", {26, 3}, Value(0), Hex),
    Row("HEC Error _HE_", Bit(29), Value(0), Ub),
    Row("Flow Control Error _FCE_", Bit(30), Value(0), Ub),
};
constexpr DPFieldRow kAdpCs4[] = {
    Row("Reserved 10:19", {10, 10}, Value(0), Hex03),
    Row("Plugged", Bit(30), Expect(DPExpectKind::PluggedDPOut), Ub).when(SinkKnown),
    Row("Lock _LCK_", Bit(31), Value(0), Ub),
};
constexpr DPFieldRow kAdpCs5[] = {
    Row("Link Credits Allocated", {22, 7}, Value(0), Hex02),
    Row("HEC Error Enable _HEE_", Bit(29), Value(0), Ub),
    Row("Flow Control Error Enable _FCEE_", Bit(30), Value(0), Ub),
    Row("Disable Hot Plug Events _DHP_", Bit(31), Value(0), Ub),
};
constexpr DPFieldRow kAdpCs6[] = {Row("HEC Errors", kWhole, Value(0), Hex08)};
constexpr DPFieldRow kAdpCs7[] = {Row("Invalid HopID Errors", kWhole, Value(0), Hex08)};
constexpr DPFieldRow kAdpCs8[] = {Row("ECC Errors", kWhole, Value(0), Hex08)};

constexpr DPBasicRegister kBasic[] = {
    {"ADP_CS_1", 1, kAdpCs1}, {"ADP_CS_2", 2, kAdpCs2}, {"ADP_CS_3", 3, kAdpCs3}, {"ADP_CS_4", 4, kAdpCs4},
    {"ADP_CS_5", 5, kAdpCs5}, {"ADP_CS_6", 6, kAdpCs6}, {"ADP_CS_7", 7, kAdpCs7}, {"ADP_CS_8", 8, kAdpCs8},
};

constexpr DPFieldRow kCs0[] = {
    Row("Capability ID", {8, 8}, Value(0x04), Hex02),
    Row("Video HopID", {16, 11}, Value(9), Hex03),
    Row("Reserved 27:29", {27, 3}, Value(0), Hex),
    Row("AUX Enable _AE_", Bit(30), Expect(DPExpectKind::Connected), Ub),
    Row("Video Enable _VE_", Bit(31), Expect(DPExpectKind::Connected), Ub),
};
constexpr DPFieldRow kCs1[] = {
    Row("AUX Tx HopID", {0, 11}, Value(8), Hex03),
    Row("AUX Rx HopID", {11, 11}, Value(8), Hex03),
    Row("Reserved 22:31", {22, 10}, Value(0), Hex03),
};
constexpr DPFieldRow kOutCs2[] = {
    Row("Reserved 0:2", {0, 3}, Value(0), Hex),
    Row("SW Link Init _SWLI_", Bit(3), Value(0), Ub),
    Row("Reserved 4:5", {4, 2}, Value(0), Hex),
    Row("HPD Status", Bit(6), Expect(DPExpectKind::Connected), Ub).when(SinkKnown),
    Row("Reserved 7:7", Bit(7), Value(0), Ub),
    Row("Reserved 24:31", {24, 8}, Value(0), Hex02),
};
constexpr DPFieldRow kInCs2[] = {
    Row("NRD Max Lane Count _NRD MLC_", {0, 3}, Expect(DPExpectKind::NrdLaneCount), Hex),
    Row("SW Link Init _SWLI_", Bit(3), Value(0), Ub),
    Row("Reserved 4:5", {4, 2}, Value(0), Hex),
    Row("HPD Status", Bit(6), Expect(DPExpectKind::Connected), Ub),
    Row("NRD Max Link Rate _NRD MLR_", {7, 3}, Expect(DPExpectKind::NrdLinkRate), Hex),
    Row("CM Ack _CA_", Bit(10), Value(0), Ub),
    Row("Granularity _GR_", {11, 2}, Expect(DPExpectKind::BwMode, 2), Hex, Ub).before(),
    Row("Granularity _GR_", {11, 2}, Expect(DPExpectKind::BwMode, 2), Hex).after(),
    Row("Group_ID", {13, 3}, Value(0), Hex),
    Row("CM_ID", {16, 4}, Value(0), Hex),
    Row("CM BW Allocation Mode Support _CMMS_", Bit(20), Expect(DPExpectKind::BwMode, 1), Ub),
    Row("Reserved 21:23", {21, 3}, Value(0), Hex),
    Row("Estimated BW", {24, 8}, Expect(DPExpectKind::EstimatedBw), Hex02),
};
constexpr DPFieldRow kInCs3[] = {
    Row("HPD Output Clear _HPDC_", Bit(9), Value(0), Ub),
    Row("HPD Output Set _HPDS_", Bit(10), Value(0), Ub),
};

constexpr DPFieldRow kLocalCap[] = {
    Row("Protocol Adapter Version", kPav, ByVersion(4, 5), Hex),
    Row("Maximal DPCD Rev", kDpcdRev, Value(3), Hex).dpIn(),
    Row("Reserved 16:21", {16, 6}, Value(0), Hex02).v1(),
    Row("Reserved 21:21", Bit(21), Value(0), Ub).v2(),
    Row("Reserved 23:23", Bit(23), Value(1), Ub),
    Row("8b10b FEC Not Supported", Bit(25), Value(0), Ub).when(FecRule),
    Row("Secondary Split Capability", Bit(26), Value(1), Ub).v2().dpOut(),
    Row("LTTPR Not Supported", Bit(27), Value(0), Ub).v2(),
    Row("DP IN BW Allocation Mode Support", Bit(28), Value(1), Ub).v2().dpIn(),
    Row("Reserved 28:28", Bit(28), Value(0), Ub).dpOut(),
    Row("DSC Not Supported", Bit(29), Value(0), Ub).when(DscRule),
    Row("Reserved 30:31", {30, 2}, Value(0), Hex),
};

// A DP IN adapter with nothing attached: DP_REMOTE_CAP and DP_COMMON_CAP read 0.
constexpr DPFieldRow kInCapabilityBefore[] = {
    Row("Protocol Adapter Version", kPav, Value(0), Hex),
    Row("Maximal DPCD Rev", kDpcdRev, Value(0), Hex),
    Row("8b10b Maximal Link Rate", kRate, Value(0), Hex),
    Row("Maximal Lane Count", kLaneCountField, Value(0), Hex),
    Row("8b10b MST Capability", Bit(15), Value(0), Ub),
    Row("Panel Replay Tunneling Optimization Support", Bit(16), Value(0), Ub).v2(),
    Row("128B_132b Link Layer & 10GbpS_Lane Support", Bit(17), Value(0), Ub).v2(),
    Row("20GbpS_Lane Support", Bit(18), Value(0), Ub).v2(),
    Row("13_5GbpS_Lane Support", Bit(19), Value(0), Ub).v2(),
    Row("ALPM Support", Bit(20), Value(0), Ub).v2(),
    Row("Reserved 21:21", Bit(21), Value(0), Ub).v2(),
    Row("Reserved 16:21", {16, 6}, Value(0), Hex02).v1(),
    Row("8b10b TPS3 Capability", Bit(22), Value(0), Ub),
    Row("8b10b TPS4 Capability", Bit(24), Value(0), Ub),
    Row("8b10b FEC Not Supported", Bit(25), Value(0), Ub),
    Row("Secondary Split Capability", Bit(26), Value(0), Ub),
    Row("LTTPR Not Supported", Bit(27), Value(0), Ub),
    Row("Reserved 28:28", Bit(28), Value(0), Ub),
    Row("DSC Not Supported", Bit(29), Value(0), Ub),
};
constexpr DPFieldRow kInRemoteCapBeforeTail[] = {Row("Reserved 30:31", {30, 2}, Value(0), Hex)};
constexpr DPFieldRow kInCommonCapBeforeTail[] = {
    Row("Reserved 30:30", Bit(30), Value(0), Ub),
    Row("DPRX Capabilities Read Done", Bit(31), Value(0), Ub),
};

constexpr const char* kOutRemote = "_OUT_ADP_DP_REMOTE_CAP";
constexpr const char* kReserved21Pass = "%s:%s field  is %ub Verified.";
constexpr DPFieldRow kOutRemoteCapBefore[] = {
    Row("Protocol Adapter Version", kPav, Value(0), Hex),
    Row("Maximal DPCD Rev", kDpcdRev, Value(0), Hex),
    Row("8b10b Maximal Link Rate", kRate, Value(0), Hex).named(kOutRemote),
    Row("Maximal Lane Count", kLaneCountField, Value(0), Hex),
    Row("8b10b MST Capability", Bit(15), Value(0), Ub).named(kOutRemote),
    Row("Panel Replay Tunneling Optimization Support", Bit(16), Value(0), Ub).named(kOutRemote),
    Row("128b_132b Link Layer & 10Gbps_Lane Support", Bit(17), Value(0), Ub).named(kOutRemote),
    Row("20Gbps_Lane Support", Bit(18), Value(0), Ub).named(kOutRemote),
    Row("13.5Gbps_Lane Support", Bit(19), Value(0), Ub).named(kOutRemote),
    Row("ALPM Support", Bit(20), Value(0), Ub).named(kOutRemote),
    Row("Reserved 21:21", Bit(21), Value(0), Ub).named(kOutRemote).passText(kReserved21Pass),
    Row("8b10b TPS3 Capability", Bit(22), Value(0), Ub).named(kOutRemote),
    Row("8b10b TPS4 Capability", Bit(24), Value(0), Ub).named(kOutRemote),
    Row("8b10b FEC Not Supported", Bit(25), Value(0), Ub).named(kOutRemote),
    Row("Secondary Split Capability", Bit(26), Value(0), Ub),
    Row("LTTPR Not Supported", Bit(27), Value(0), Ub),
    Row("Reserved 28:28", Bit(28), Value(0), Ub),
    Row("DSC Not Supported", Bit(29), Value(0), Ub),
    Row("Reserved 30:31", {30, 2}, Value(0), Hex),
};
constexpr DPFieldRow kOutCommonCapBefore[] = {
    Row("Protocol Adapter Version", kPav, Value(0), Hex),
    Row("Maximal DPCD Rev", kDpcdRev, Value(0), Hex),
    Row("8b10b Maximal Link Rate", kRate, Value(0), Hex)
        .failText("Adapter %u, Register %s, field %s, value 0x%x not as expected (0%x)"),
    Row("Maximal Lane Count", kLaneCountField, Value(0), Hex),
    Row("8b10b MST Capability", Bit(15), Value(0), Ub),
    Row("Panel Replay Tunneling Optimization Support", Bit(16), Value(0), Ub),
    Row("128b_132b Link Layer & 10Gbps_Lane Support", Bit(17), Value(0), Ub),
    Row("20Gbps_Lane Support", Bit(18), Value(0), Ub),
    Row("13.5Gbps_Lane Support", Bit(19), Value(0), Ub),
    Row("ALPM Support", Bit(20), Value(0), Ub),
    Row("Reserved 21:21", Bit(21), Value(0), Ub).passText(kReserved21Pass),
    Row("8b10b TPS3 Capability", Bit(22), Value(0), Ub),
    Row("8b10b TPS4 Capability", Bit(24), Value(0), Ub),
    Row("8b10b FEC Not Supported", Bit(25), Value(0), Ub),
    Row("Secondary Split Capability", Bit(26), Value(0), Ub),
    Row("LTTPR Not Supported", Bit(27), Value(0), Ub),
    Row("Reserved 28:28", Bit(28), Value(0), Ub),
    Row("DSC Not Supported", Bit(29), Value(0), Ub),
    Row("Reserved 30:31", {30, 2}, Value(0), Hex),
};

// After connect: DP_REMOTE_CAP holds the partner's local capability.
constexpr DPFieldRow kRemoteCapAfter[] = {
    Row("Protocol Adapter Version", kPav, Expect(DPExpectKind::Partner), Hex),
    Row("Maximal DPCD Rev", kDpcdRev, Expect(DPExpectKind::Partner), Hex),
    Row("8b10b Maximal Link Rate", kRate, Expect(DPExpectKind::Partner), Hex),
    Row("Maximal Lane Count", kLaneCountField, Expect(DPExpectKind::Partner), Hex),
    Row("8b10b MST Capability", Bit(15), Expect(DPExpectKind::Partner), Ub),
    Row("Panel Replay Tunneling Optimization Support", Bit(16), Expect(DPExpectKind::Partner), Ub),
    Row("128B_132b Link Layer & 10GbpS_Lane Support", Bit(17), Expect(DPExpectKind::Partner), Ub).dpIn(),
    Row("128b_132b Link Layer & 10Gbps_Lane Support", Bit(17), Expect(DPExpectKind::Partner), Ub).dpOut(),
    Row("20GbpS_Lane Support", Bit(18), Expect(DPExpectKind::Partner), Ub).dpIn(),
    Row("20Gbps_Lane Support", Bit(18), Expect(DPExpectKind::Partner), Ub).dpOut(),
    Row("13_5GbpS_Lane Support", Bit(19), Expect(DPExpectKind::Partner), Ub).dpIn(),
    Row("13.5Gbps_Lane Support", Bit(19), Expect(DPExpectKind::Partner), Ub).dpOut(),
    Row("ALPM Support", Bit(20), Expect(DPExpectKind::Partner), Ub),
    Row("Reserved 21:21", Bit(21), Value(0), Ub),
    Row("8b10b TPS3 Capability", Bit(22), Expect(DPExpectKind::Partner), Ub),
    Row("8b10b TPS4 Capability", Bit(24), Expect(DPExpectKind::Partner), Ub),
    Row("8b10b FEC Not Supported", Bit(25), Expect(DPExpectKind::Partner), Ub),
    Row("Secondary Split Capability", Bit(26), Expect(DPExpectKind::Partner), Ub),
    Row("LTTPR Not Supported", Bit(27), Expect(DPExpectKind::Partner), Ub),
    Row("Reserved 28:28", Bit(28), Value(0), Ub),
    Row("DSC Not Supported", Bit(29), Expect(DPExpectKind::Partner), Ub),
    Row("Reserved 30:31", {30, 2}, Value(0), Hex),
};

// After connect: DP_COMMON_CAP is the lowest common capability of the two local capabilities. The
// DP OUT checks name the partner's value as "Local".
constexpr const char* kLocalHex = "Adapter %u, Register %s, field %s, value 0x%x not as expected (Local: 0x%x)";
constexpr const char* kLocalBit = "Adapter %u, Register %s, field %s, value %ub not as expected (Local: %ub)";
constexpr DPFieldRow kCommonCapAfter[] = {
    Row("Protocol Adapter Version", kPav, Expect(DPExpectKind::MinOfLocals), Hex),
    Row("Maximal DPCD Rev", kDpcdRev, Value(3), Hex),
    Row("8b10b Maximal Link Rate", kRate, Expect(DPExpectKind::MinOfLocals), Hex).dpIn(),
    Row("8b10b Maximal Link Rate", kRate, Expect(DPExpectKind::MinOfLocals), Hex).dpOut().failText(kLocalHex),
    Row("Maximal Lane Count", kLaneCountField, Expect(DPExpectKind::MinOfLocals), Hex).dpIn(),
    Row("Maximal Lane Count", kLaneCountField, Expect(DPExpectKind::MinOfLocals), Hex).dpOut().failText(kLocalHex),
    Row("8b10b MST Capability", Bit(15), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("8b10b MST Capability", Bit(15), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("Panel Replay Tunneling Optimization Support", Bit(16), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("Panel Replay Tunneling Optimization Support", Bit(16), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("128B_132b Link Layer & 10GbpS_Lane Support", Bit(17), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("128b_132b Link Layer & 10Gbps_Lane Support", Bit(17), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("20GbpS_Lane Support", Bit(18), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("20Gbps_Lane Support", Bit(18), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("13_5GbpS_Lane Support", Bit(19), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("13.5Gbps_Lane Support", Bit(19), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("ALPM Support", Bit(20), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("ALPM Support", Bit(20), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("Reserved 21:21", Bit(21), Value(0), Ub),
    Row("8b10b TPS3 Capability", Bit(22), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("8b10b TPS3 Capability", Bit(22), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("8b10b TPS4 Capability", Bit(24), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("8b10b TPS4 Capability", Bit(24), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("8b10b FEC Not Supported", Bit(25), Expect(DPExpectKind::OrOfLocals), Ub).dpIn(),
    Row("8b10b FEC Not Supported", Bit(25), Expect(DPExpectKind::OrOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("Secondary Split Capability", Bit(26), Expect(DPExpectKind::AndOfLocals), Ub).dpIn(),
    Row("Secondary Split Capability", Bit(26), Expect(DPExpectKind::AndOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("LTTPR Not Supported", Bit(27), Expect(DPExpectKind::OrOfLocals), Ub).dpIn(),
    Row("LTTPR Not Supported", Bit(27), Expect(DPExpectKind::OrOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("Reserved 28:28", Bit(28), Value(0), Ub),
    Row("DSC Not Supported", Bit(29), Expect(DPExpectKind::OrOfLocals), Ub).dpIn(),
    Row("DSC Not Supported", Bit(29), Expect(DPExpectKind::OrOfLocals), Ub).dpOut().failText(kLocalBit),
    Row("Reserved 30:31", {30, 2}, Value(0), Hex).dpOut(),
    Row("Reserved 30:30", Bit(30), Value(0), Ub).dpIn(),
    Row("DPRX Capabilities Read Done", Bit(31), Value(1), Ub).dpIn(),
};

constexpr DPFieldRow kInStatus[] = {
    Row("Lane Count", {0, 3}, Value(0), Hex).before(),
    Row("Reserved 3:7", {3, 5}, Value(0), Hex02),
    Row("Link Rate", {8, 4}, Value(0), Hex).before(),
    Row("Reserved 12:16", {12, 5}, Value(0), Hex02),
    Row("Reserved 17:23", {17, 7}, Value(0), Hex02),
    Row("Allocated BW", {24, 8}, Expect(DPExpectKind::AllocatedBw), Hex02),
};
constexpr DPFieldRow kOutStatusCtrl[] = {
    Row("Lane Count", {0, 3}, Value(0), Hex).before(),
    Row("Reserved 3:7", {3, 5}, Value(0), Hex02),
    Row("Link Rate", {8, 4}, Value(0), Hex).before(),
    Row("Reserved 12:16", {12, 5}, Value(0), Hex02),
    Row("Reserved 17:24", {17, 8}, Value(0), Hex03).before(),
    Row("Reserved 17:24", {17, 8}, Value(0), Hex02).after(),
    Row("CM Handshake _CMHS_", Bit(25), Value(0), Ub),
    Row("DP IN Adapter USB4 Flag _UF_", Bit(26), Expect(DPExpectKind::Connected), Ub),
    Row("Reserved 27:31", {27, 5}, Value(0), Hex02, Hex02Lower).before(),
    Row("Reserved 27:31", {27, 5}, Value(0), Hex).after(),
};

constexpr DPFieldRow kInCs8[] = {
    Row("Requested BW", {0, 8}, Value(0), Hex02).before(),
    Row("Reserved 8:29", {8, 22}, Value(0), Hex06, Hex02),
    Row("DPTX BW Allocation Mode Enable _DPME_", Bit(30), Value(0), Ub).before(),
    Row("DPTX Req_DR_", Bit(31), Value(0), Ub).before(),
};
constexpr DPFieldRow kOutCs8[] = {Row("Reserved 0:31", kWhole, Value(0), Hex08)};

constexpr DPFieldRow kInCs9[] = {
    Row("Discovery Success _DS_", Bit(0), Value(0), Ub),
    Row("Discovery Failure _DF_", Bit(1), Value(0), Ub),
    Row("Grant Extended Delay _GED_", Bit(2), Value(0), Ub),
    Row("Reserved 3:31", {3, 29}, Value(0), Hex08),
};
constexpr DPFieldRow kInCs10[] = {
    Row("DPTX IEEE_OUI", {0, 24}, Value(0), Hex06).before(),
    Row("DPTX Port Number", {24, 4}, Value(0), HexUpper).before(),
    Row("DPTX_Unique_ID", {28, 3}, Value(0), HexUpper).before(),
    Row("Reserved 31:31", Bit(31), Value(0), Ub),
};
constexpr DPFieldRow kInCs11[] = {Row("DPTX Device Identification String LSB", kWhole, Value(0), Hex08)};
constexpr DPFieldRow kInCs12[] = {
    Row("DPTX Device Identification String MSB", {0, 16}, Value(0), Hex04).before(),
    Row("Reserved 16:31", {16, 16}, Value(0), Hex04, Hex08),
};
constexpr DPFieldRow kInCs13[] = {
    Row("DPTX Discovery Mode _DDM_", Bit(0), Value(0), Ub),
    Row("CL1 Exit Time", {1, 6}, Value(0), Hex02),
    Row("Reserved 7:31", {7, 25}, Value(0), Hex06),
};

} // namespace

const std::span<const DPBasicRegister> kDPBasicRegisters = kBasic;
const DPRows kDPCs0Rows = kCs0;
const DPRows kDPCs1Rows = kCs1;
const DPRows kDPOutCs2Rows = kOutCs2;
const DPRows kDPInCs2Rows = kInCs2;
const DPRows kDPInCs3Rows = kInCs3;
const DPRows kDPLocalCapRows = kLocalCap;
const DPRows kDPInCapabilityBeforeRows = kInCapabilityBefore;
const DPRows kDPInRemoteCapBeforeTailRows = kInRemoteCapBeforeTail;
const DPRows kDPInCommonCapBeforeTailRows = kInCommonCapBeforeTail;
const DPRows kDPOutRemoteCapBeforeRows = kOutRemoteCapBefore;
const DPRows kDPOutCommonCapBeforeRows = kOutCommonCapBefore;
const DPRows kDPRemoteCapAfterRows = kRemoteCapAfter;
const DPRows kDPCommonCapAfterRows = kCommonCapAfter;
const DPRows kDPInStatusRows = kInStatus;
const DPRows kDPOutStatusCtrlRows = kOutStatusCtrl;
const DPRows kDPInCs8Rows = kInCs8;
const DPRows kDPOutCs8Rows = kOutCs8;
const DPRows kDPInCs9Rows = kInCs9;
const DPRows kDPInCs10Rows = kInCs10;
const DPRows kDPInCs11Rows = kInCs11;
const DPRows kDPInCs12Rows = kInCs12;
const DPRows kDPInCs13Rows = kInCs13;
