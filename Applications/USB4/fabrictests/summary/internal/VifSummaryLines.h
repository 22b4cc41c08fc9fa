/*
 * Supplies constant tables that pair VIF field names with the text to print, plus name lists
 * indexed by a field's value. The printing code walks a table in order, so row order is output
 * order. A Line's word pointers and its condition together decide whether the number or one of two
 * words goes into the format. Name lists carry no bounds check of their own; the reader must
 * compare the value with the list size first.
 */
#pragma once
// The VIF fields the summary prints line by line, as data. A numeric line
// prints the value; a worded line picks one of two words by the value.
#include <array>

namespace vifsummary {

// The two cases differ for values above 1: with IsOne a 2 picks the second word, and with IsZero
// it does too, which there is the wording for a non-zero value.
enum class WordWhen
{
    // The first word when the value is 1.
    IsOne,
    // The first word when the value is 0.
    IsZero,
};

// A format takes exactly one argument: an unsigned conversion such as %u or %X if word is null, %s
// if it is set. A mismatch would not be caught by the compiler, since the format is passed on as a
// variable.
struct Line
{
    const char* field;
    const char* format;
    // Null: the value itself is printed.
    const char* word;
    // Must be non-null whenever word is, as it is printed for every value that does not meet the
    // condition.
    const char* otherWord;
    WordWhen when;
};

// The condition given here is only a filler; a null word means it is not looked at.
constexpr Line Value(const char* field, const char* format)
{
    return Line{field, format, nullptr, nullptr, WordWhen::IsOne};
}
// Anything but 1 prints the second text: USB4_Dock with 0 or 2 gives "Product is NOT a USB4 Dock."
constexpr Line Worded(const char* field, const char* format, const char* ifOne, const char* otherwise)
{
    return Line{field, format, ifOne, otherwise, WordWhen::IsOne};
}

inline constexpr std::array<Line, 5> kProductLines{{
    Value("vif:USB4_DROM_Vendor_ID", "  DROM Vendor ID: 0x%X"),
    Worded("vif:USB4_Dock", "  Product %s a USB4 Dock.", "is", "is NOT"),
    Worded("vif:USB4_Device_HiFi_Bi_TMU_Mode_Required", "  HiFi Bi-Directional TMU mode %s required.", "is", "is NOT"),
    Value("vif:USB4_Num_Internal_Host_Controllers", "  Number of Internal Host Controllers: %u"),
    Value("vif:USB4_Num_PCIe_DN_Bridges", "  Number of PCIe downstream bridges: %u"),
}};

// A class has no format of its own; the words are printed side by side on one line, so each ends
// in a space as separator.
struct UsbClass
{
    const char* field;
    const char* word;
};

// The size is tied to the ten %s and ten arguments of the class line in the summary code.
inline constexpr std::array<UsbClass, 10> kUsbClasses{{
    {"vif:USB4_Audio_Supported", "Audio "},
    {"vif:USB4_HID_Supported", "HID "},
    {"vif:USB4_Printer_Supported", "Printer "},
    {"vif:USB4_Mass_Storage_Supported", "Mass Storage "},
    {"vif:USB4_Video_Supported", "Video "},
    {"vif:USB4_Comms_Networking_Supported", "Comms/Networking "},
    {"vif:USB4_Media_Transfer_Protocol_Supported", "Media Transfer Protocol "},
    {"vif:USB4_Smart_Card_Supported", "Smart Card "},
    {"vif:USB4_Still_Image_Capture_Supported", "Still Image Capture "},
    {"vif:USB4_Monitor_Device_Supported", "Monitor "},
}};

// Router entry, after the TBT3 lines.
inline constexpr std::array<Line, 5> kRouterCapabilityLines{{
    Worded("vif:USB4_Time_Sync_Protocol_Supported", "    Time Synchronization Protocol %sSupported", "", "NOT "),
    Worded("vif:USB4_ID_Time_Sync_Supported", "    Inter-Domain Time Synchronization %sSupported", "", "NOT "),
    Worded("vif:USB4_v2_Rx_Frequency_Variation_Type", "    Mechanism to Track Frequency Variation on Gen 4 Ports: %s",
           "Type I", "Type II"),
    Line{"vif:USB4_PCIe_Wake_Supported", "    PCIe Wake is %sSupported", "NOT ", "", WordWhen::IsZero},
    Line{"vif:USB4_USB3_Wake_Supported", "    USB3 Wake is %sSupported", "NOT ", "", WordWhen::IsZero},
}};

// The lane adapter field is also read separately by the summary, which compares it with the
// adapters found on the router.
inline constexpr std::array<Line, 7> kRouterCounts{{
    Value("vif:USB4_Num_Lane_Adapters", "      Lane Adapters: %u"),
    Value("vif:USB4_Num_USB3_DN_Adapters", "      USB3 DN Adapters: %u"),
    Value("vif:USB4_Num_DP_IN_Adapters", "      DP IN Adapters: %u"),
    Value("vif:USB4_Num_DP_OUT_Adapters", "      DP OUT Adapters: %u"),
    Value("vif:USB4_Num_PCIe_DN_Adapters", "      PCIe DN Adapters: %u"),
    Value("vif:USB4_Num_Unused_Adapters", "      Unused Adapters: %u"),
    Value("vif:USB4_Num_Vendor_Specific_Adapters", "      Vendor Specific Adapters: %u"),
}};

// The endpoint count in the last row is informational; the endpoint entries that follow are
// counted from the file's own entries.
inline constexpr std::array<Line, 8> kRouterPcieLines{{
    Value("vif:USB4_PCIe_MPS", "    PCIe Max Payload Size Supported: %u bytes"),
    Value("vif:USB4_PCIe_Read_Request_Size", "    PCIe Max Read Request Size: %u bytes"),
    Value("vif:USB4_PCIe_Write_Request_Size", "    PCIe Max Write Request Size: %u bytes"),
    Worded("vif:USB4_PCIe_Switch_Passthrough", "    Internal PCIe switch %s function in pass-through mode.", "does",
           "does NOT"),
    Worded("vif:USB4_PCIe_Host_Wake_Enumerated",
           "    Product %s support a host system with PCIe wake in Router Enumerated State.", "does", "does NOT"),
    Value("vif:USB4_PCIe_Switch_Vendor_ID", "    PCIe Switch Vendor ID: 0x%04X"),
    Value("vif:USB4_PCIe_Switch_Device_ID", "    PCIe Switch Device ID: 0x%04X"),
    Value("vif:USB4_Num_PCIe_Endpoints", "    Number of PCIe Endpoints: %u"),
}};

// Printed once for each endpoint entry, under its numbered heading.
inline constexpr std::array<Line, 3> kEndpointLines{{
    Value("vif:USB4_PCIe_Endpoint_Vendor_ID", "      PCIe Endpoint Vendor ID: 0x%04X"),
    Value("vif:USB4_PCIe_Endpoint_Device_ID", "      PCIe Endpoint Device ID: 0x%04X"),
    Value("vif:USB4_PCIe_Endpoint_Class_Code", "      PCIe Endpoint Class Code: 0x%06X"),
}};

// Port entry: the lines before and after the link lines.
inline constexpr std::array<Line, 3> kPortPlacementLines{{
    Value("vif:USB4_Lane_0_Adapter", "    USB4 Adapter Number: %u"),
    Value("vif:USB4_Router_Index", "    USB4 Router Index: %u"),
    Value("vif:USB4_Num_Retimers", "    Number of Retimers: %u"),
}};

// A CL state field missing from the port prints no line, which is distinct from "Not Supported".
inline constexpr std::array<Line, 3> kPortClxLines{{
    Worded("vif:USB4_CL0s_State_Supported", "    CL0s State %s", "Supported", "Not Supported"),
    Worded("vif:USB4_CL1_State_Supported", "    CL1 State %s", "Supported", "Not Supported"),
    Worded("vif:USB4_CL2_State_Supported", "    CL2 State %s", "Supported", "Not Supported"),
}};

// The position is the VIF value. The port code tests for 2, the Gen 4 entry, before it prints
// asymmetric support, so reordering would break that test.
inline constexpr std::array<const char*, 3> kMaxSpeedNames{"Gen 2 (20Gb)", "Gen 3 (40Gb)", "Gen 4 (80Gb)"};
inline constexpr std::array<const char*, 6> kDpBitRateNames{"RBR", "HBR", "HBR2", "HBR3", "UHBR10", "UHBR20"};
// Position 2 must stay Type-C, because the port code compares the connector type with 2 before it
// looks for USB4 support. Values from 4 up print as "Unknown".
inline constexpr std::array<const char*, 4> kConnectorNames{"Type-A", "Type-B", "Type-C\u00ae", "Micro A/B"};
inline constexpr std::array<const char*, 3> kCertificationTypes{"End Product", "Reference Platform", "Silicon"};

} // namespace vifsummary
