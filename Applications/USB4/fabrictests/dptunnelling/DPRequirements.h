#pragma once
// The USB4 requirements the DP tunnelling chapter cites, by their rows in the requirement table.
#include "fabricsvc/requirements/USB4Requirements.h"

// 10.1, 10.2: a host supports DP tunnelling; 10.3, 10.4: any other product that tunnels DP.
inline constexpr auto REQ_DP_HOST_SUPPORT = static_cast<EUSB4_Assertions>(2032);
inline constexpr auto REQ_DP_HOST_ADAPTERS = static_cast<EUSB4_Assertions>(2033);
inline constexpr auto REQ_DP_PRODUCT_SUPPORT = static_cast<EUSB4_Assertions>(2034);
inline constexpr auto REQ_DP_PRODUCT_ADAPTERS = static_cast<EUSB4_Assertions>(2035);
// 10.1.3.1: the tunnel passes the DP compliance tests.
inline constexpr auto REQ_DP_COMPLIANCE = static_cast<EUSB4_Assertions>(2037);
// 10.2.2.1: a DP adapter in the Present state holds its default values.
inline constexpr auto REQ_DP_DEFAULT_VALUES = static_cast<EUSB4_Assertions>(2042);
// 10.4.2.1.5: DP_COMMON_CAP is the lowest common capability.
inline constexpr auto REQ_DP_COMMON_CAPABILITY = static_cast<EUSB4_Assertions>(2132);
// 10.4.2.2.1: the adapters return to their defaults when the path is torn down.
inline constexpr auto REQ_DP_DEFAULTS_AFTER_TEARDOWN = static_cast<EUSB4_Assertions>(2134);
// 10.4.4.6.1: the DP IN adapter answers its tunnel-specific DPCD from its own data.
inline constexpr auto REQ_DP_TUNNEL_DPCD = static_cast<EUSB4_Assertions>(2197);
// 10.4.5.1 and 10.4.5.1.3: a multi-function connection uses two lanes.
inline constexpr auto REQ_DP_MFDP_LANES = static_cast<EUSB4_Assertions>(2199);
inline constexpr auto REQ_DP_MFDP_DP_OUT = static_cast<EUSB4_Assertions>(2205);
// 10.4.6.2.4: DPRX Capabilities Read Done once the source has read them.
inline constexpr auto REQ_DP_READ_DONE = static_cast<EUSB4_Assertions>(2228);
// 10.4.6.3.3: SET_SINK_COUNT with a sink count of 0 makes the DP OUT adapter report an unplug.
inline constexpr auto REQ_DP_UNPLUG_AT_SINK_COUNT_ZERO = static_cast<EUSB4_Assertions>(2231);
// 10.4.6.3.5: the DP OUT adapter reports a plug when its sink appears.
inline constexpr auto REQ_DP_PLUG_EVENT = static_cast<EUSB4_Assertions>(2233);
// 10.5.2.1.6 (DP IN) and 10.5.2.4.5 (DP OUT): MST streams through the tunnel.
inline constexpr auto REQ_DP_MST_DP_IN = static_cast<EUSB4_Assertions>(2410);
inline constexpr auto REQ_DP_MST_DP_OUT = static_cast<EUSB4_Assertions>(2437);
// 10.7.1.2 and 10.7.1.3: the DP Tunneling support byte and the driver bandwidth capability byte.
inline constexpr auto REQ_DP_TUNNELING_SUPPORT_DPCD = static_cast<EUSB4_Assertions>(2571);
inline constexpr auto REQ_DP_DRIVER_BW_DPCD = static_cast<EUSB4_Assertions>(2572);
