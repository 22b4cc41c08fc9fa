#pragma once
// What the checks of a router's TMU statistics share: the requirement rows
// they report, the router kinds they tell apart, the domain label of their
// lines and the length of the statistics series.
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <cstddef>
#include <vector>

namespace tmuchecks {

// A router tracks Local Time with an 80-bit counter, incremented with its Local Clock.
inline constexpr auto REQ_LOCAL_TIME_COUNTER = static_cast<EUSB4_Assertions>(956);
inline constexpr auto REQ_LOCAL_TIME_CLOCK = static_cast<EUSB4_Assertions>(957);
// TimeOffsetFromHR and FreqOffsetFromHR are updated at the end of every handshake.
inline constexpr auto REQ_TIME_OFFSET_UPDATED = static_cast<EUSB4_Assertions>(959);
inline constexpr auto REQ_FREQ_OFFSET_UPDATED = static_cast<EUSB4_Assertions>(961);
// Bi-directional: Delay Requests every TSPacketInterval, Delay Responses within 1 us, Follow-Ups in time.
inline constexpr auto REQ_BI_DELAY_REQUESTS = static_cast<EUSB4_Assertions>(996);
inline constexpr auto REQ_BI_DELAY_RESPONSES = static_cast<EUSB4_Assertions>(997);
inline constexpr auto REQ_BI_FOLLOW_UPS = static_cast<EUSB4_Assertions>(998);
// A UFP time-stamps its Delay Requests and the Delay Responses.
inline constexpr auto REQ_HANDSHAKE_TIME_STAMPS = static_cast<EUSB4_Assertions>(999);
// Uni-directional: Delay Responses every TSPacketInterval, Follow-Ups in time.
inline constexpr auto REQ_UNI_DELAY_RESPONSES = static_cast<EUSB4_Assertions>(1009);
inline constexpr auto REQ_UNI_FOLLOW_UPS = static_cast<EUSB4_Assertions>(1010);
// Enhanced uni-directional: Delay Requests, then Delay Responses and Follow-Ups, every AdapterTimeSyncInterval.
inline constexpr auto REQ_ENHANCED_DELAY_REQUESTS = static_cast<EUSB4_Assertions>(1015);
inline constexpr auto REQ_ENHANCED_DELAY_RESPONSES = static_cast<EUSB4_Assertions>(1027);
inline constexpr auto REQ_ENHANCED_FOLLOW_UPS = static_cast<EUSB4_Assertions>(1028);
// The UFP computes its frequency ratios and offsets.
inline constexpr EUSB4_Assertions REQ_FREQUENCY_COMPUTED[] = {
    static_cast<EUSB4_Assertions>(1082), static_cast<EUSB4_Assertions>(1083), static_cast<EUSB4_Assertions>(1084),
    static_cast<EUSB4_Assertions>(1085)};
// The UFP computes the propagation delay of its cable.
inline constexpr auto REQ_PROPAGATION_DELAY = static_cast<EUSB4_Assertions>(1086);
// The time offsets from the host router and from the DFP, and their agreement with the frequency.
inline constexpr auto REQ_OFFSET_FROM_HOST = static_cast<EUSB4_Assertions>(1087);
inline constexpr auto REQ_OFFSET_FROM_DFP = static_cast<EUSB4_Assertions>(1088);
inline constexpr auto REQ_OFFSET_FOLLOWS_FREQUENCY = static_cast<EUSB4_Assertions>(1089);
// The time offset an inter-domain Follow-Up carries.
inline constexpr auto REQ_INTER_DOMAIN_OFFSET = static_cast<EUSB4_Assertions>(1097);
// No handshakes while TSPacketInterval is 0.
inline constexpr auto REQ_NO_HANDSHAKES_WHEN_OFF = static_cast<EUSB4_Assertions>(1112);

// TimeSyncRouter::m_routerKind.
inline constexpr std::uint8_t kHostRouterKind = 0;
inline constexpr std::uint8_t kDeviceRouterKind = 1;
inline constexpr std::uint8_t kHubRouterKind = 2;
inline constexpr std::uint8_t kInterDomainHostKind = 3;

// Samples 0 to 60, a second apart.
inline constexpr std::size_t kSeriesSamples = 61;
inline constexpr int kSeriesCycles = 60;
// Frequency offsets are in units of 2^-41, times in units of 2^-16 ns.
inline constexpr double kFrequencyUnit = 1.0 / 2199023255552.0;
inline constexpr double kTimeUnitNs = 1.0 / 65536.0;

inline bool IsInterDomainHost(const TimeSyncRouter& router)
{
    return router.m_routerKind == kInterDomainHostKind;
}

// "INTER-DOMAIN" where the router is an inter-domain host, else nothing.
inline const char* DomainLabel(const TimeSyncRouter& router)
{
    return IsInterDomainHost(router) ? "INTER-DOMAIN" : "";
}

// A check handed fewer samples than it judges is a fault of its caller.
inline void RequireSamples(const std::vector<TMU_CAP_STATISTICS_REGISTERS>& samples, std::size_t count,
                           const char* check)
{
    if (samples.size() < count)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s needs %u statistics samples, but has %u.", check,
                                     static_cast<unsigned>(count), static_cast<unsigned>(samples.size()));
}

} // namespace tmuchecks
