/*
 * Turns USB4 codes and enumeration values into readable text by looking them up in constant
 * tables. Event codes have their own table, whose rows hold a name, a description, an optional
 * format with event info, and a kind. The description overloads build on each other: the shorter
 * ones supply the description, and AnswerSentence wraps it in a sentence chosen by the row's kind.
 * The other lookups return a table text or a fallback. Texts with a number in them go through
 * CFormattedString and so carry the current indentation, while fixed texts do not.
 */
#include "fabricsvc/texts/USB4Texts.h"

#include "groundwork/FormattedString.h"
#include "texts/internal/TextTable.h"

#include <array>

namespace {

// How the sentence about a router's answer treats a code.
enum class EventKind
{
    // One of the two kinds whose sentence depends on whether the packet answers a request; the
    // other is NoEvent.
    Error,
    Notification,
    TimedOut,
    NoEvent,
    // Also assumed for a code without a row, so unknown codes end in the "Internal Error"
    // sentence.
    Internal,
};

// One row per event code. The optional columns are null where a text does not exist, and the
// lookups below test for that before using them.
struct EventCodeText
{
    std::uint8_t code;
    // Must be set for the Error and Notification kinds, because AnswerSentence prints it there
    // without a null check. The rows that leave it null are all Internal.
    char const* name;          // null: the unknown-code text
    // Must not be null: the one-argument description lookup returns it unchecked.
    char const* description;
    // Used directly as a format string with a single unsigned argument, so it needs exactly one
    // "%u", and a literal percent sign would have to be doubled.
    char const* withInfo;      // "%u" is the event info; null: the description as it is
    EventKind kind;
};

// The array size is deduced, so a row can be added without touching a count. ROP_CMPLT and
// DP_CON_CHANGE have null in the event info column because EventCodeDescription handles their info
// itself.
constexpr std::array kEventCodes{
    EventCodeText{ERR_CONN, "ERR_CONN", "Adapter Disconnected", "Adapter %u Disconnected", EventKind::Error},
    EventCodeText{ERR_LINK, "ERR_LINK", "Link Error", "Link Error on Adapter %u", EventKind::Error},
    EventCodeText{ERR_ADDR, "ERR_ADDR", "Unsupported Configuration Space Address",
                  "Unsupported Configuration Space Address on Adapter %u", EventKind::Error},
    EventCodeText{ERR_ADP, "ERR_ADP", "Accessed Invalid Adapter Number", "Accessed Invalid Adapter %u",
                  EventKind::Error},
    EventCodeText{HP_ACK, "HP_ACK", "Hot Plug Acknowledgement", "Hot Plug Acknowledgement for Adapter %u",
                  EventKind::Notification},
    EventCodeText{ERR_ENUM, "ERR_ENUM", "Found DFP-to-DFP Connection With Enumerated Router", nullptr,
                  EventKind::Error},
    EventCodeText{ERR_NUA, "ERR_NUA", "Found DFP-to-DFP Connection With Unenumerated Router", nullptr,
                  EventKind::Error},
    EventCodeText{ERR_LEN, "ERR_LEN", "Size of Last Request Was Invalid",
                  "Size of Last Request to Adapter %u Was Invalid", EventKind::Error},
    EventCodeText{ERR_HEC, "ERR_HEC", "HEC Error", "HEC Error on Adapter %u", EventKind::Error},
    EventCodeText{ERR_FC, "ERR_FC", "Flow Control Buffer is Full, No Space on Ingress Adapter",
                  "Flow Control Buffer is Full, No Space on Ingress Adapter %u", EventKind::Error},
    EventCodeText{ERR_PLUG, "ERR_PLUG", "Adapter Failed to Train to CL0 State",
                  "Adapter %u Failed to Train to CL0 State", EventKind::Error},
    EventCodeText{ERR_LOCK, "ERR_LOCK", "Locked Adapter", "Locked Adapter %u", EventKind::Error},
    EventCodeText{DP_BW, "DP_BW", "DP BW Allocation Event", "DP BW Allocation Event on DP IN Adapter %u",
                  EventKind::Notification},
    EventCodeText{ROP_CMPLT, "ROP_CMPLT", "Router Operation Completed", nullptr, EventKind::Notification},
    EventCodeText{POP_CMPLT, "POP_CMPLT", "Port Operation Completed", "Port Operation Completed on Adapter %u",
                  EventKind::Notification},
    EventCodeText{PCIE_WAKE, "PCIE_WAKE", "PCIe Wake Event", nullptr, EventKind::Notification},
    EventCodeText{DP_CON_CHANGE, "DP_CON_CHANGE", "Change in DP Connections", nullptr, EventKind::Notification},
    EventCodeText{DPTX_DISCOVERY, "DPTX_DISCOVERY", "DPTX Discovery Event", "DPTX Discovery Event on Adapter %u",
                  EventKind::Notification},
    EventCodeText{LINK_RECOVERY, "LINK_RECOVERY", "Gen 4 Link Recovery Completed",
                  "Gen 4 Link Recovery Completed on Adapter %u", EventKind::Notification},
    EventCodeText{ASYM_LINK, "ASYM_LINK", "Asymmetric Transition Completed",
                  "Asymmetric Transition Completed on Adapter %u", EventKind::Notification},
    EventCodeText{INTER_DOMAIN_REQUEST_RECEIVED, nullptr, "Inter-Domain Request", nullptr, EventKind::Internal},
    EventCodeText{INTER_DOMAIN_RESPONSE_RECEIVED, nullptr, "Inter-Domain Response", nullptr, EventKind::Internal},
    EventCodeText{HOT_PLUG_EVENT_RECEIVED, "Hot Plug Event", "Hot Plug Event", nullptr, EventKind::Internal},
    EventCodeText{HOT_UNPLUG_EVENT_RECEIVED, "Hot Unplug Event", "Hot Unplug Event", nullptr, EventKind::Internal},
    EventCodeText{UNEXPECTED_PACKET, nullptr, "Received Unknown Packet", nullptr, EventKind::Internal},
    EventCodeText{RESPONSE_TIMED_OUT, "Response Timed Out", "No Response Received from Router", nullptr,
                  EventKind::TimedOut},
    EventCodeText{NO_ERROR, "No Error", "No Notification Event Found (No Errors Reported)", nullptr,
                  EventKind::NoEvent},
};

// Router Operation Completed, by event info.
constexpr std::array<ValueText, 4> kRouterOperationInfo{{
    {0, "Router Operation Completed"},
    {1, "Router Ready bit set to 1b."},
    {2, "Configuration Ready bit set to 1b."},
    {3, "Sleep Ready bit set to 1b."},
}};

// Searches from the top and returns the first match, so a second row with the same code would
// never be reached. The pointer refers to the constant table and stays valid; null means the code
// has no row.
EventCodeText const* FindEventCode(EUSB4EventCode code)
{
    for (EventCodeText const& row : kEventCodes)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Shared last step for texts built from a format. The indentation comes in with CFormattedString,
// so sending a fixed text through here would start indenting it too.
CSafeString Formatted(CFormattedString const& text) { return CSafeString(text.Text()); }

// Hex in capitals without padding: 3 becomes "0x3" and 128 becomes "0x80".
CSafeString UnknownEventCode(EUSB4EventCode code)
{
    return Formatted(CFormattedString("Unknown Event Code: 0x%X", unsigned(code)));
}

// The row count is explicit in this and the other sized tables. Too many rows fail to compile, but
// too few leave zero-initialised rows at the end, so change the count together with the rows.
constexpr std::array<ValueText, 18> kOpcodes{{
    {ROP_QUERY_DP_RESOURCE_AVAILABILITY, "Query DP Resource Availability"},
    {ROP_ALLOCATE_DP_RESOURCE, "Allocate DP Resource"},
    {ROP_DEALLOCATE_DP_RESOURCE, "De-Allocate DP Resource"},
    {ROP_CONNECT_DP_OUT_ADAPTER, "Connect DP OUT Adapter"},
    {ROP_NVM_WRITE, "NVM Write"},
    {ROP_NVM_AUTHENTICATE_WRITE, "NVM Authenticate Write"},
    {ROP_NVM_READ, "NVM Read"},
    {ROP_NVM_SET_OFFSET, "NVM Set Offset"},
    {ROP_DROM_READ, "DROM Read"},
    {ROP_GET_NVM_SECTOR_SIZE, "Get NVM Sector Size"},
    {ROP_GET_PCIE_DOWNSTREAM_ENTRY_MAPPING, "Get PCIe Downstream Entry Mapping"},
    {ROP_GET_CAPABILITIES, "Get Capabilities"},
    {ROP_SET_CAPABILITIES, "Set Capabilities"},
    {ROP_BUFFER_ALLOCATION_REQUEST, "Buffer Allocation Request"},
    {ROP_BLOCK_SIDEBAND_PORT_OPERATIONS, "Block Sideband Port Operations"},
    {ROP_UNBLOCK_SIDEBAND_PORT_OPERATIONS, "Unblock Sideband Port Operations"},
    {ROP_GET_CONTAINER_ID, "Get Container-ID"},
    {ROP_GET_CONNECTORS_INFORMATION, "Get Connectors Information"},
}};

// The IDs are not contiguous as far as texts go: 2 has no row and gets the caller's fallback,
// which is why this is a search by value and not an index.
constexpr std::array<ValueText, 5> kCapabilities{{
    {LANE_CAPABILITY, "Lane Capability"},
    {TMU_CAPABILITY, "TMU Capability"},
    {PROTOCOL_ADAPTER_CAPABILITY, "Protocol Adapter Capability"},
    {VENDOR_SPECIFIC_CAPABILITY, "Vendor Capability"},
    {USB4_PORT_CAPABILITY, "USB4 Port Capability"},
}};

constexpr std::array<ValueText, 8> kAdapterStates{{
    {ADAPTER_STATE_DISABLED, "Disabled"},
    {ADAPTER_STATE_TRAINING, "Training or Lane Bonding"},
    {ADAPTER_STATE_CL0, "CL0"},
    {ADAPTER_STATE_CL0S_TX, "Transmitter in CL0s"},
    {ADAPTER_STATE_CL0S_RX, "Receiver in CL0s"},
    {ADAPTER_STATE_CL1, "CL1"},
    {ADAPTER_STATE_CL2, "CL2"},
    {ADAPTER_STATE_CLD, "CLd"},
}};

// Kind 8 has no text of its own.
constexpr std::array<ValueText, 13> kTrafficKinds{{
    {USB4_DATA_PACKET, "Data Packet"},
    {USB4_READ_REQUEST, "Read Request"},
    {USB4_READ_RESPONSE, "Read Response"},
    {USB4_WRITE_REQUEST, "Write Request"},
    {USB4_WRITE_RESPONSE, "Write Response"},
    {USB4_HOT_PLUG_EVENT, "Hot Plug Event Packet"},
    {USB4_NOTIFICATION, "Notification Packet"},
    {USB4_NOTIFICATION_ACK, "Notification Acknowledgement Packet"},
    {USB4_INTER_DOMAIN, "Inter-Domain Packet"},
    {USB4_TRANSMIT_DESCRIPTOR, "Transmit descriptor"},
    {USB4_RECEIVE_DESCRIPTOR, "Receive descriptor"},
    {USB4_HEADER, "USB4 Header"},
    {USB4_ROUTE_STRING, "Route String"},
}};

constexpr std::array<ValueText, 11> kUSB4TextsAdapterTypes{{
    {ADAPTER_TYPE_LANE, "LANE ADAPTER"},
    {ADAPTER_TYPE_HOST_INTERFACE, "USB4 HOST INTERFACE"},
    {ADAPTER_TYPE_DP_IN, "DP IN"},
    {ADAPTER_TYPE_DP_OUT, "DP OUT"},
    {ADAPTER_TYPE_DP_OUT_AUX, "DP OUT AUX"},
    {ADAPTER_TYPE_PCIE_DOWN, "PCIE DOWN"},
    {ADAPTER_TYPE_PCIE_UP, "PCIE UP"},
    {ADAPTER_TYPE_USB3_GEN_X_DOWN, "USB3 GEN X DOWN"},
    {ADAPTER_TYPE_USB3_GEN_X_UP, "USB3 GEN X UP"},
    {ADAPTER_TYPE_USB3_GEN_T_DOWN, "USB3 GEN T DOWN"},
    {ADAPTER_TYPE_USB3_GEN_T_UP, "USB3 GEN T UP"},
}};

// Versions outside these four rows are reported by number in USB4VersionStr.
constexpr std::array<ValueText, 4> kVersions{{
    {USB4_VERSION_TBT3, "TBT3"},
    {USB4_VERSION_1_0, "USB4 Ver. 1.0"},
    {USB4_VERSION_2_0, "USB4 Ver. 2.0"},
    {USB4_VERSION_SAME_AS_ROUTER, "Same as Router"},
}};

// Indexed by code; the spellings are the PCI access layer's own.
constexpr std::array<char const*, 29> kCoreCodes{
    "no error (core)",
    "not initialized (core)",
    "out of memory (core)",
    "illegal args (core)",
    "already initilialized (core)",
    "PCIE scan failure (core)",
    "no PCI devices found (core)",
    "internal error (core)",
    "PCI info acquire (core)",
    "PCI device no matches (core)",
    "PCI device no matches by BDF (core)",
    "PCI device too many matches (core)",
    "PCI config read failure (core)",
    "PCI config write failure (core)",
    "memory map failure (core)",
    "memory unmap failure (core)",
    "memory write failure (core)",
    "memory read failure (core)",
    "non-paged memory alloc failure (core)",
    "non-paged memory release failurel (core)",
    "non-paged memory invalid access (core)",
    "memory kernel vs user memory copy failure (core)",
    "action not supported (core)",
    "port mapped IO failed (core)",
    "underalayer init failure (core)",
    "underlayer release failure (core)",
    "drivers load error (core)",
    "invalid device handle (core)",
    "error code size (core)",
};

// Other targets, such as PORT_CAP_TARGET_FAR_END_CABLE_RETIMER, have no row and come out as
// "<unknown>".
constexpr std::array<ValueText, 3> kPortCapTargets{{
    {PORT_CAP_TARGET_ROUTER, "Port"},
    {PORT_CAP_TARGET_LINK_PARTNER, "Link Partner"},
    {PORT_CAP_TARGET_RETIMER, "Re-timer"},
}};

// Indexed by state number, so position matters: "Detect" is 0 and "Hot Reset" is 10. Inserting a
// string in the middle would rename every state after it.
constexpr std::array<char const*, 11> kLtssmStates{
    "Detect", "Polling", "Configuration", "Configuration.Idle", "Recovery", "Recover.Idle",
    "L0",     "L1",      "L2",            "Disabled",           "Hot Reset",
};

// Takes the null that FindText gives for a value without a row and replaces it with the caller's
// fallback. The fallback itself must not be null.
CSafeString FixedOr(char const* text, char const* fallback) { return CSafeString(text != nullptr ? text : fallback); }

} // namespace

// A row without a name is treated like a missing row: 129 is in the table but still yields
// "Unknown Event Code: 0x81".
CSafeString CUSB4Texts::EventCodeStr(EUSB4EventCode code)
{
    EventCodeText const* row = FindEventCode(code);
    return row != nullptr && row->name != nullptr ? CSafeString(row->name) : UnknownEventCode(code);
}

// Needs only the row, not its name, so 129 gives "Inter-Domain Response" here although
// EventCodeStr calls it unknown.
CSafeString CUSB4Texts::EventCodeDescription(EUSB4EventCode code)
{
    EventCodeText const* row = FindEventCode(code);
    return row != nullptr ? CSafeString(row->description) : UnknownEventCode(code);
}

// Tries the two codes whose info is more than an adapter number first, then the row's own format,
// and finally the description without info.
CSafeString CUSB4Texts::EventCodeDescription(EUSB4EventCode code, unsigned char eventInfo)
{
    // Has to come before the general lookup: this row has no format for the info, so the value
    // would otherwise be dropped.
    if (code == ROP_CMPLT) {
        if (char const* text = FindText(kRouterOperationInfo, eventInfo))
            return CSafeString(text);
        // Info values 0 to 3 have sentences; anything higher is shown as at least two hex digits,
        // so 7 becomes "07h".
        return Formatted(CFormattedString("ROP_CMPLT Reserved: %02Xh", unsigned(eventInfo)));
    }
    // The info byte is packed: bits 0 to 3 are the connector, bit 4 is IRQ_HPD and bit 5 is
    // Plug/Unplug. 0x35 gives 5, 1 and 1; bits 6 and 7 are ignored.
    if (code == DP_CON_CHANGE)
        return Formatted(CFormattedString("Change in DP Connection Status on Connector %u.  IRQ_HPD: %u  "
                                          "Plug/Unplug: %u",
                                          eventInfo & 0x0Fu, (eventInfo >> 4) & 1u, (eventInfo >> 5) & 1u));
    EventCodeText const* row = FindEventCode(code);
    // Covers both a code without a row and a row without an info format. The one-argument overload
    // handles either, giving the unknown-code text for the first and the plain description for the
    // second.
    if (row == nullptr || row->withInfo == nullptr)
        return EventCodeDescription(code);
    // For ERR_LEN and info 4 this yields "Size of Last Request to Adapter 4 Was Invalid".
    return Formatted(CFormattedString(row->withInfo, unsigned(eventInfo)));
}

namespace {

// Builds the full sentence around a description the caller has already chosen, so the variants
// with and without event info share the same wording. The TimedOut and NoEvent sentences do not
// use the description.
CSafeString AnswerSentence(EUSB4EventCode code, ENotificationIsResponseToRequest response,
                           CSafeString const& description)
{
    EventCodeText const* row = FindEventCode(code);
    // Choosing Internal for a missing row also protects the cases below: Error and Notification
    // read row->name, and they are reached only with a row.
    const EventKind kind = row != nullptr ? row->kind : EventKind::Internal;
    const bool isResponse = response == RESPONSE_TO_REQUEST;
    switch (kind) {
    case EventKind::Error:
        // The optional part brings its own leading space, so leaving it out does not produce a
        // double space or a gap before the comma.
        return Formatted(CFormattedString("Got %s Error from Router%s, indicating %s.", row->name,
                                          isResponse ? " in Response to Request" : "", description));
    case EventKind::Notification:
        return Formatted(CFormattedString("Got %s Notification Packet from Router, indicating %s.", row->name,
                                          description));
    // Neither the flag nor the description matters here, since there was no packet to describe.
    case EventKind::TimedOut: return CSafeString("No Response from Router found. Request timed out.");
    case EventKind::NoEvent:
        return CSafeString(isResponse ? "Router sent Response to Request." : "No Notification Event Found.");
    case EventKind::Internal: break;
    }
    // Reached for Internal through the break. HOT_PLUG_EVENT_RECEIVED gives "Internal Error: Hot
    // Plug Event", and a code without a row puts its unknown-code text after the colon.
    return Formatted(CFormattedString("Internal Error: %s", description));
}

} // namespace

// An argument of the enumeration type picks this overload over the one taking an unsigned char.
// Passing the flag as a plain integer would select the event info version instead and compile
// without complaint.
CSafeString CUSB4Texts::EventCodeDescription(EUSB4EventCode code, ENotificationIsResponseToRequest response)
{
    return AnswerSentence(code, response, EventCodeDescription(code));
}

// Differs from the overload above only in the description: ERR_ADDR with info 3 says "Unsupported
// Configuration Space Address on Adapter 3" inside the sentence.
CSafeString CUSB4Texts::EventCodeDescription(EUSB4EventCode code, ENotificationIsResponseToRequest response,
                                             unsigned char eventInfo)
{
    return AnswerSentence(code, response, EventCodeDescription(code, eventInfo));
}

CSafeString CUSB4Texts::CapabilityIDStr(ECapabilityID id)
{
    return FixedOr(FindText(kCapabilities, id), "Unknown Capability");
}

CSafeString CUSB4Texts::AdapterStateStr(EAdapterState state)
{
    return FixedOr(FindText(kAdapterStates, state), "Invalid Adapter State");
}

CSafeString CUSB4Texts::ControlPacketStr(EUSB4TrafficObjectType type)
{
    return FixedOr(FindText(kTrafficKinds, type), "Unknown Traffic Type");
}

CSafeString CUSB4Texts::AdapterTypeStr(EUSB4AdapterType type)
{
    return FixedOr(FindText(kUSB4TextsAdapterTypes, type), "INVALID PORT TYPE");
}

// Puts the rejected value into the text in decimal, so 9 gives "Invalid USB4 Version: 9". This
// branch is formatted and therefore indented, unlike a known version.
CSafeString CUSB4Texts::USB4VersionStr(EUSB4Version version)
{
    if (char const* text = FindText(kVersions, version))
        return CSafeString(text);
    return Formatted(CFormattedString("Invalid USB4 Version: %u", unsigned(version)));
}

CSafeString CUSB4Texts::coreCodeStr(CORE_ERROR_CODE code)
{
    // The bound is checked before indexing. The comparison is unsigned, so a negative value would
    // also count as too large and get the fallback. Codes 0 to 28 have texts.
    return CSafeString(code < kCoreCodes.size() ? kCoreCodes[code] : "unknown error");
}

CSafeString CUSB4Texts::PortCapTargetString(USB4_PORT_CAP_TARGET target)
{
    return FixedOr(FindText(kPortCapTargets, target), "<unknown>");
}

// Unknown opcodes keep their value in the text, in hex: 0x99 gives "Unknown Router opcode: 0x99",
// preceded by the current indentation.
CSafeString OpcodeName(ERouterOpcode opcode)
{
    if (char const* text = FindText(kOpcodes, opcode))
        return CSafeString(text);
    return Formatted(CFormattedString("Unknown Router opcode: 0x%X", unsigned(opcode)));
}

// Returns a pointer to a string literal rather than a string object, so the caller may keep it and
// must not free it. The result is never null, and state 11 is the first to get the fallback.
char const* PCIE_LTSSM_String(unsigned int state)
{
    return state < kLtssmStates.size() ? kLtssmStates[state] : "Unknown LTSSM";
}
