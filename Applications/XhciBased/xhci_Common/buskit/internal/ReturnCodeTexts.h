#pragma once
// The texts of the return codes that have one (failure codes with bits 24-30 clear).
#include "buskit/ReturnCode.h"

#include <array>

namespace return_code_texts {

struct Entry {
    RETURN_CODE code;
    const char* text;
};

inline constexpr std::array<Entry, 74> kTexts = {{
    // General
    {0x80000000u, "Operation failed"},
    // System and logging
    {0x80001000u, "Operation not implemented"},
    {0x80001001u, "Operation not supported"},
    {0x80001002u, "Access denied"},
    {0x80001003u, "Cannot open log"},
    {0x80001004u, "Log not open"},
    {0x80001005u, "Log write error"},
    {0x80001006u, "Destination buffer too small"},
    {0x80001008u, "Internal error: a Windows registry operation failed."},
    // Host interface
    {0x80002000u, "The host interface is invalid"},
    // Endpoint configuration
    {0x80003000u, "Transfer type undefined"},
    {0x80003001u, "Invalid packet size"},
    {0x80003002u, "Invalid transfer type"},
    {0x80003003u, "Invalid option"},
    {0x80003004u, "Parameter can't change"},
    {0x80003005u, "Endpoint not found"},
    {0x80003006u, "Invalid response mode"},
    {0x80003007u, "Endpoint write error"},
    {0x80003008u, "Endpoint read error"},
    {0x80003009u, "Endpoint open error"},
    {0x8000300Au, "Endpoint invalid max burst size"},
    {0x8000300Bu, "Endpoint invalid SuperSpeed multiplier size"},
    {0x8000300Cu, "Endpoint configuration failed"},
    // Transfers
    {0x80004000u, "Transfer timeout"},
    {0x80004001u, "Transfer error"},
    {0x80004002u, "Missed microframe"},
    {0x80004004u, "Transfer hard error"},
    {0x80004005u, "Babble error"},
    {0x80004007u, "Data buffer hard error"},
    {0x80004008u, "Stall error"},
    {0x80004009u, "Transfer active"},
    {0x8000400Au, "Transfer insufficient resources"},
    {0x8000400Bu, "Transfer insufficient data"},
    {0x8000400Cu, "The data returned in the transfer has an unexpected value"},
    {0x8000400Du, "Transfer failed"},
    {0x8000400Fu, "A transfer did not respond with the expected status"},
    // System waits
    {0x80005000u, "System wait abandoned"},
    {0x80005001u, "System wait timeout"},
    {0x80005002u, "System wait error"},
    // Handshakes (the third and fourth codes share a text)
    {0x80006000u, "Handshake 1 failed"},
    {0x80006001u, "Handshake 2 failed"},
    {0x80006002u, "Handshake 3 failed"},
    {0x80006003u, "Handshake 3 failed"},
    // Enumeration through the xHCI host controller
    {0x80007000u, "Error getting a new Slot from Host Controller"},
    {0x80007001u, "Error allocating or initializing the Input Context for the Host controller"},
    {0x80007002u, "Error setting up Default Endpoint 0"},
    {0x80007003u, "Error Setting the address for the device via the xHCI Host Controller SetAddress Command"},
    {0x80007004u, "Error trying to get the port status"},
    {0x80007005u, "Port Status did not report a connected device"},
    {0x80007006u, "Memory allocation error"},
    {0x80007007u, "Host Initialization failed"},
    {0x80007008u, "A Port function failed"},
    {0x80007009u, "A device was not found.  Check that device is plugged into correct port"},
    {0x8000700Au, "Error performing \"Evaluate Context\" to change device parameters"},
    {0x8000700Bu, "Error getting hub descriptor during enumeration"},
    {0x8000700Cu, "Error getting device descriptor during enumeration"},
    {0x8000700Du, "Error checking dev notification during enumeration"},
    {0x8000700Eu, "Link helper failure"},
    {0x8000700Fu, "Enumeration failure"},
    // Internal errors and procedures
    {0x80008008u, "Internal error: NULL pointer"},
    {0x80008009u, "Internal error: value out of range"},
    {0x8000800Au, "Internal error: the pointer has an unexpected dynamic type"},
    {0x8000800Bu, "No downstream port"},
    {0x8000800Cu, "No downstream device"},
    {0x8000800Du, "No upstream port"},
    {0x8000800Eu, "USB query failure"},
    {0x8000800Fu, "Procedure timeout"},
    {0x80008010u, "Procedure aborted by user"},
    {0x80008011u, "Incomplete procedure"},
    {0x80008012u, "Bad parameter"},
    {0x80008013u, "Bad port status"},
    {0x80008014u, "USB inconsistency"},
    {0x80008015u, "Compliance driver error"},
    {0x80008016u, "Incorrect driver version"},
}};

} // namespace return_code_texts
