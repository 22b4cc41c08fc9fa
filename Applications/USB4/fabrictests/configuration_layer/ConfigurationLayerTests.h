#pragma once
// The exported tests of chapter 6 (configuration layer). Each takes its
// arguments as 64-bit words (the set-up type in the low 32 bits, the analyzer
// usage and the VIF component index in the low 8, the VIF by value) and
// returns true when it passed: neither the fail nor the abort bit in its status.
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 6.001: requests to an uninitialized router, and through a disconnected and a locked DFP.
bool TD_6_1_DownstreamBoundControlPacketUFPOnlyTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.002: the exerciser's two phases against a DFP, judged by the exerciser and its script.
bool TD_6_002_DFPDownstreamBoundControlPacketTest(CVendorInfoFile* vif, std::uint64_t component,
                                                  std::uint64_t setupType);
// TD 6.003: requests to an adapter past Max Adapter and reads past the end of a space.
bool TD_6_003_ReadWriteErrorsTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.004: a DFP drops a Hot Plug Event and a notification with a bad CRC.
bool TD_6_004_BadCRCTest(CVendorInfoFile* vif, std::uint64_t component, std::uint64_t setupType);
// TD 6.005: unacknowledged error notifications are resent after the Notification Timeout.
bool TD_6_005_NotificationAcknowledgementTest(CVendorInfoFile* vif, std::uint64_t component, std::uint64_t setupType);
// TD 6.006: hot plug events resent until acknowledged, one at a time.
bool TD_6_6_HotPlugEventAcknowledgementTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.007: no hot plug events from an uninitialized router.
bool TD_6_7_UninitializedHotPlugTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.008: the hub forwards control packets within tCPForward and its 10 %.
bool TD_6_008_ControlPacketForwardingTimingTestHubsOnly(std::uint64_t setupType);
// TD 6.009: Read Responses to the largest reads.
bool TD_6_009_MaxLengthReadTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.101: the router enumerated by hand, Router Ready and Configuration Ready.
bool TD_6_101_RouterEnumerationTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.102: the port under test's SBTX in a Downstream Port Reset.
bool TD_6_102_DownstreamPortResetTest(std::uint64_t setupType);
// TD 6.103: the host router reset and what it keeps and resets.
bool TD_6_103_HostRouterResetTest(std::uint64_t setupType, std::uint64_t usage);
// TD 6.104: an unenumerated router answers a request whose route string runs past it.
bool TD_6_104_RouterStringTest(std::uint64_t setupType);
}
