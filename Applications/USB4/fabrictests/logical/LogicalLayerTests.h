#pragma once
// The exported tests of chapter 4 (logical layer). Each takes its arguments as
// 64-bit words (the VIF by value, the VIF component index and the analyzer
// usage in their low 8 bits, the set-up type in its low 32 bits) and returns
// true when it passed: neither the fail nor the abort bit in its status. The
// exerciser tests do not read the analyzer usage.
#include "fabrictests/core/ExerciserRun.h"

#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 4.001: no answer to, and no effect of, sideband accesses at re-timer index 7.
bool TD_4_001_InvalidIndexTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                               std::uint64_t usage);
// TD 4.002: FEh bytes in sideband data, to the port under test (AT) and through RT commands.
bool TD_4_002_FEhDataSymbolTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                std::uint64_t usage);
// TD 4.003: sideband writes the port must refuse, and a short write it carries out.
bool TD_4_003_SBRegisterWriteErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                       std::uint64_t usage);
// TD 4.004: sideband transactions nobody answers end with No Response and Pending cleared.
bool TD_4_4_CommandTimeoutTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.005: lane initialisation in each link mode, checked in the sideband registers and the trace.
bool TD_4_5_LaneInitializationPhaseTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                        std::uint64_t usage, std::uint64_t asymmetricLinks);
// TD 4.006: a DFP's lanes disabled and enabled, lane 1 alone and then both; Plugged, states, events, defaults.
bool TD_4_6_DFPLaneDisableEnableTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                     std::uint64_t usage);
// TD 4.007: the partner disables and enables a UFP's lanes, lane 1 alone and then both; the scripts judge the PUT.
bool TD_4_7_UFPLaneDisableEnableTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.009: the trained lane adapter reports itself plugged; the script judges lane initialisation.
bool TD_4_9_LaneInitializationAdapterTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.010 to 4.013: CL2 (4.010, 4.011) and CL1 (4.012, 4.013) entered and left with the exerciser as partner.
bool TD_4_010_CL2TestNoRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
bool TD_4_011_CL2TestRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
bool TD_4_012_CL1TestNoRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
bool TD_4_013_CL1TestRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.014, 4.015: CL0s entered and left with the exerciser as partner, for two exit times.
bool TD_4_014_CL0sTestNoRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
bool TD_4_015_CL0sTestRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.016: in CL2, CL1 and CL0s the product leaves the state to forward a read request to the exerciser.
bool TD_4_016_CLxExitInitiationTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.017: an upstream lane adapter's link fields are back at their defaults after each kind of disconnect.
bool TD_4_017_UFPSBRXDisconnectTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.018: a DFP reset stops tunnelled packets, sends Hot Unplug and restores the DFP's link fields.
bool TD_4_018_DFPSBRXDisconnectTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.020: captures of each link mode with time synchronisation on, judged by the skew script.
bool TD_4_020_TxSkewTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 4.027: an LT transaction with an invalid CLSE leaves the lanes in CL0.
bool TD_4_27_InvalidCLSETest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                             std::uint64_t usage);
// TD 4.028: transactions with several DLE symbols, to the router and to each re-timer index.
bool TD_4_28_MultipleDLETest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                             std::uint64_t usage);
// TD 4.029: sideband transactions with errors, to the router and to each re-timer index.
bool TD_4_29_TransactionErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                  std::uint64_t usage);
// TD 4.030: sideband register reads with errors, to the router and to each re-timer index.
bool TD_4_30_SBRegisterReadErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                     std::uint64_t usage);
// TD 4.031: exit from phase 4 with the Broadcast RT Transaction last, then first.
bool TD_4_31_Phase4ExitTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                            std::uint64_t usage);
// TD 4.032: a link partner slow at each step of lane training.
bool TD_4_32_TrainingDelayTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                               std::uint64_t usage);
// TD 4.033: lane training that fails.
bool TD_4_33_TrainingFailTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                              std::uint64_t usage);
// TD 4.034: a link partner slow at the steps of lane bonding.
bool TD_4_34_BondingDelayTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                              std::uint64_t usage);
// TD 4.035: lane bonding that fails.
bool TD_4_35_BondingFailTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                             std::uint64_t usage);
// TD 4.036: reserved bits set in TS1 and TS2 ordered sets are ignored.
bool TD_4_36_TS1TS2BitsIgnoredTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                   std::uint64_t usage);
// TD 4.039: RS-FEC blocks with correctable errors are corrected without a decoder error.
bool TD_4_39_RSFECCorrectableErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                       std::uint64_t usage);
// TD 4.040: ordered sets the lane does not know, reported as Ordered Set Errors.
bool TD_4_40_UnknownOrderedSetLinkTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                       std::uint64_t usage);
// TD 4.041: uncorrectable SCR errors, reported as Ordered Set Errors.
bool TD_4_41_UncorrectableSCRLinkErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                           std::uint64_t setupType, std::uint64_t usage);
// TD 4.042: a lane that misses CL0 in time, reported as a Timeout Error where supported.
bool TD_4_42_TimeoutLinkErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                  std::uint64_t usage);
// TD 4.037: CLx entry disturbed by the link partner, for CL2, CL1 and CL0s.
bool TD_4_37_CLxEntryErrorsTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                std::uint64_t usage);
// TD 4.038: CL0s exit errors (tCL0sSwitch, tTS2Timeout), retried while the router refuses CL0s.
bool TD_4_038_CL0sExitErrorsTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                 std::uint64_t usage);
// TD 4.043: lanes skewed within what a receiver deskews, with no De-skew Buffer Error.
bool TD_4_43_RxDeskewTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                          std::uint64_t usage);
// TD 4.052: reserved values in the fields of transactions are ignored.
bool TD_4_52_ReservedValuesInTransactionTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                             std::uint64_t setupType, std::uint64_t usage);

// TD 4.029's file sets and the patterns of its re-timer run names.
extern ExerciserFiles DFPFiles_AT;
extern ExerciserFiles DFPFiles_RT;
extern ExerciserFiles UFPFiles_AT;
extern ExerciserFiles UFPFiles_RT;
extern const char* DFPFormatString;
extern const char* UFPFormatString;
// TD 4.031's programs and recording options.
extern const char* EXER_P1_HOST;
extern const char* EXER_P2_HOST;
extern const char* EXER_P1_DEVICE;
extern const char* EXER_P2_DEVICE;
extern const char* REC_FILE_HOST;
// TD 4.037's run-name patterns ("%s" the state).
extern const char* DFPname;
extern const char* UFPname;
}

class LogicalLayer;
// TD 4.043's check of one DFP repetition between the exerciser's start and finish.
void DFPDeskewError(LogicalLayer& fixture);
