#pragma once
// The requirement rows the chapter's tests cite, by their number.
#include "fabricsvc/requirements/USB4Requirements.h"

namespace hostinterface {

constexpr EUSB4_Assertions Req(std::uint32_t row)
{
    return static_cast<EUSB4_Assertions>(row);
}

inline constexpr EUSB4_Assertions REQ_12_1_1 = Req(2742);
inline constexpr EUSB4_Assertions REQ_12_1_2 = Req(2743);
inline constexpr EUSB4_Assertions REQ_12_1_3_2 = Req(2753);
inline constexpr EUSB4_Assertions REQ_12_1_3_5 = Req(2756);
inline constexpr EUSB4_Assertions REQ_12_1_3_8 = Req(2759);
inline constexpr EUSB4_Assertions REQ_12_1_3_9 = Req(2760);
inline constexpr EUSB4_Assertions REQ_12_2_2_3_2 = Req(2773);
inline constexpr EUSB4_Assertions REQ_12_2_2_3_3 = Req(2774);
inline constexpr EUSB4_Assertions REQ_12_3_1 = Req(2791);
inline constexpr EUSB4_Assertions REQ_12_3_1_10 = Req(2801);
inline constexpr EUSB4_Assertions REQ_12_3_1_14 = Req(2805);
inline constexpr EUSB4_Assertions REQ_12_3_1_17 = Req(2808);
inline constexpr EUSB4_Assertions REQ_12_3_1_18 = Req(2809);
inline constexpr EUSB4_Assertions REQ_12_3_1_19 = Req(2810);
inline constexpr EUSB4_Assertions REQ_12_3_2_1_2 = Req(2814);
inline constexpr EUSB4_Assertions REQ_12_3_2_1_18 = Req(2830);
inline constexpr EUSB4_Assertions REQ_12_3_2_1_20 = Req(2832);
inline constexpr EUSB4_Assertions REQ_12_3_2_1_21 = Req(2833);
inline constexpr EUSB4_Assertions REQ_12_3_2_2_4 = Req(2838);
inline constexpr EUSB4_Assertions REQ_12_3_2_2_5 = Req(2839);
inline constexpr EUSB4_Assertions REQ_12_4 = Req(2738);
inline constexpr EUSB4_Assertions REQ_12_4_1 = Req(2841);
inline constexpr EUSB4_Assertions REQ_12_4_1_5 = Req(2847);
inline constexpr EUSB4_Assertions REQ_12_4_1_6 = Req(2848);
inline constexpr EUSB4_Assertions REQ_12_4_1_9 = Req(2851);
inline constexpr EUSB4_Assertions REQ_12_4_1_10 = Req(2852);
inline constexpr EUSB4_Assertions REQ_12_4_1_11 = Req(2853);
inline constexpr EUSB4_Assertions REQ_12_4_1_12 = Req(2854);
inline constexpr EUSB4_Assertions REQ_12_4_1_14 = Req(2856);
inline constexpr EUSB4_Assertions REQ_12_4_1_16 = Req(2858);
inline constexpr EUSB4_Assertions REQ_12_4_1_17 = Req(2859);
inline constexpr EUSB4_Assertions REQ_12_4_2_1_1 = Req(2865);
inline constexpr EUSB4_Assertions REQ_12_4_2_1_12 = Req(2876);
inline constexpr EUSB4_Assertions REQ_12_4_2_1_13 = Req(2877);
inline constexpr EUSB4_Assertions REQ_12_4_2_1_14 = Req(2878);
inline constexpr EUSB4_Assertions REQ_12_4_2_1_16 = Req(2880);
inline constexpr EUSB4_Assertions REQ_12_4_2_1_17 = Req(2881);
inline constexpr EUSB4_Assertions REQ_12_4_2_2_1 = Req(2883);
inline constexpr EUSB4_Assertions REQ_12_4_2_2_2 = Req(2884);
inline constexpr EUSB4_Assertions REQ_12_4_2_2_8 = Req(2890);
inline constexpr EUSB4_Assertions REQ_12_4_2_2_9 = Req(2891);
inline constexpr EUSB4_Assertions REQ_12_5_2_2 = Req(2901);
inline constexpr EUSB4_Assertions REQ_12_6_3_1_1_1 = Req(2921);
inline constexpr EUSB4_Assertions REQ_12_6_3_1_3_1 = Req(2922);
inline constexpr EUSB4_Assertions REQ_12_6_3_1_3_2 = Req(2923);

} // namespace hostinterface
