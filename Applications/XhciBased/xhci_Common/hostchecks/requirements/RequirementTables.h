#pragma once
// The requirement tables of the USB 2.0 and USB 3.x chapter 9 and hub
// chapters: per table a number array and a text array, row for row, exported
// as data so that test libraries of the xHCI family can read them directly.
// A row is named by its index; the enumerators below name the rows this
// library's checks (and those of the libraries built on it) log, by section number.
#include "buskit/LogAssert.h"

#include <cstddef>

inline constexpr std::size_t kUsb2Chapter9Rows = 415;
inline constexpr std::size_t kUsb2HubRows = 38;
inline constexpr std::size_t kUsb3Chapter9Rows = 379;
inline constexpr std::size_t kUsb3HubRows = 655;

extern "C" {
extern const ZelAssertionNumbers USB2_CH9_ASSERTION_NUMBERS[kUsb2Chapter9Rows];
extern const char* const USB2_CH9_ASSERTION_STRINGS[kUsb2Chapter9Rows];
extern const ZelAssertionNumbers USB2_HUB_ASSERTION_NUMBERS[kUsb2HubRows];
extern const char* const USB2_HUB_ASSERTION_STRINGS[kUsb2HubRows];
extern const ZelAssertionNumbers USB3_CH9_ASSERTION_NUMBERS[kUsb3Chapter9Rows];
extern const char* const USB3_CH9_ASSERTION_STRINGS[kUsb3Chapter9Rows];
extern const ZelAssertionNumbers USB3_HUB_ASSERTION_NUMBERS[kUsb3HubRows];
extern const char* const USB3_HUB_ASSERTION_STRINGS[kUsb3HubRows];
}

// USB 2.0 chapter 9 (tag "USB").
enum EUsb2_Chapter9_Assertions : unsigned {
    USB2_1_1_1 = 0,
    USB2_1_1_2 = 1,
    USB2_1_1_101 = 15,
    USB2_1_2_49 = 52,
    USB2_9_2_6_7_1 = 131,
    USB2_9_6_2_1_11 = 250,
    USB2_9_6_2_1_12 = 251,
    USB2_9_6_8_7 = 414,
};

// USB 2.0 hub chapter (tag "Hub").
enum EUsb2_Hub_Assertions : unsigned {
    USB2_HUB_2_1_1 = 0,
    USB2_HUB_2_3_1 = 30,
    USB2_HUB_2_3_20 = 37,
};

// USB 3.x chapter 9 (tag "USB3").
enum EUsb3_Chapter9_Assertions : unsigned {
    USB3_4_4_7_1_1 = 0,
    USB3_8_5_6_7_6 = 9,
    USB3_8_5_6_7_7 = 10,
    USB3_8_5_6_7_8 = 11,
    USB3_9_1_1_1 = 14,
    USB3_9_1_1_2 = 15,
    USB3_9_1_1_3_1 = 16,
    USB3_9_1_1_3_2 = 17,
    USB3_9_1_1_3_3 = 18,
    USB3_9_1_1_6_3 = 28,
    USB3_9_2_5_2_1 = 37,
    USB3_9_3_1 = 52,
    USB3_9_4_2 = 54,
    USB3_9_4_3_1 = 64,
    USB3_9_4_3_2 = 65,
    USB3_9_4_3_5 = 68,
    USB3_9_4_3_6 = 69,
    USB3_9_4_3_9 = 71,
    USB3_9_4_5_1 = 79,
    USB3_9_4_5_25 = 103,
    USB3_9_4_5_30 = 108,
    USB3_9_4_5_32 = 110,
    USB3_9_4_5_33 = 111,
    USB3_9_4_9_8 = 140,
    USB3_9_4_9_13 = 144,
    USB3_9_4_9_14 = 145,
    USB3_9_6_1_8 = 160,
    USB3_9_6_2_1 = 165,
    USB3_9_6_2_3 = 167,
    USB3_9_6_2_4 = 168,
    USB3_9_6_2_5 = 169,
    USB3_9_6_2_7 = 170,
    USB3_9_6_2_1_1 = 171,
    USB3_9_6_2_1_2 = 172,
    USB3_9_6_2_1_3 = 173,
    USB3_9_6_2_1_4 = 174,
    USB3_9_6_2_1_5 = 175,
    USB3_9_6_2_2_1 = 176,
    USB3_9_6_2_2_2 = 177,
    USB3_9_6_2_2_3 = 178,
    USB3_9_6_2_2_5 = 180,
    USB3_9_6_2_2_9 = 184,
    USB3_9_6_2_2_10 = 185,
    USB3_9_6_2_2_11 = 186,
    USB3_9_6_2_2_12 = 187,
    USB3_9_6_2_2_14 = 189,
    USB3_9_6_2_2_15 = 190,
    USB3_9_6_2_2_17 = 192,
    USB3_9_6_2_3_1 = 193,
    USB3_9_6_2_3_3 = 195,
    USB3_9_6_2_3_4 = 196,
    USB3_9_6_2_3_5 = 197,
    USB3_9_6_2_3_7 = 199,
    USB3_9_6_2_4_1 = 200,
    USB3_9_6_2_4_2 = 201,
    USB3_9_6_2_4_3 = 202,
    USB3_9_6_2_4_4 = 203,
    USB3_9_6_2_5_1 = 204,
    USB3_9_6_2_5_2 = 205,
    USB3_9_6_2_5_3 = 206,
    USB3_9_6_2_5_4 = 207,
    USB3_9_6_2_5_5 = 208,
    USB3_9_6_2_5_6 = 209,
    USB3_9_6_2_5_7 = 210,
    USB3_9_6_2_5_8 = 211,
    USB3_9_6_2_5_9 = 212,
    USB3_9_6_2_5_10 = 213,
    USB3_9_6_2_5_11 = 214,
    USB3_9_6_2_5_12 = 215,
    USB3_9_6_2_5_13 = 216,
    USB3_9_6_2_5_14 = 217,
    USB3_9_6_2_5_15 = 218,
    USB3_9_6_2_5_16 = 219,
    USB3_9_6_2_6_1 = 220,
    USB3_9_6_2_6_2 = 221,
    USB3_9_6_2_6_3 = 222,
    USB3_9_6_2_7_1 = 223,
    USB3_9_6_2_7_2 = 224,
    USB3_9_6_2_7_5 = 227,
    USB3_9_6_2_7_6 = 228,
    USB3_9_6_2_7_7 = 229,
    USB3_9_6_2_7_8 = 230,
    USB3_9_6_2_7_10 = 232,
    USB3_9_6_4_1 = 261,
    USB3_9_6_4_3 = 263,
    USB3_9_6_4_4 = 264,
    USB3_9_6_4_6 = 266,
    USB3_9_6_9_4 = 373,
    USB3_9_6_9_6 = 375,
    USB3_9_6_9_7 = 376,
    USB3_10_2 = 378,
};

// USB 3.x hub chapter (tag "HUB3").
enum EUsb3_Hub_Assertions : unsigned {
    USB3_HUB_8_4_2_2 = 0,
    USB3_HUB_11_4_3_1 = 654,
};
