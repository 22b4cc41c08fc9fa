#pragma once
// The small enumerations that travel in control packets and ring frames or
// name the kinds of traffic objects.

#include <cstdint>

// What Type() of every traffic object returns.
enum EUSB4TrafficObjectType : std::uint8_t
{
    USB4_DATA_PACKET = 0,
    USB4_READ_REQUEST = 1,
    USB4_READ_RESPONSE = 2,
    USB4_WRITE_REQUEST = 3,
    USB4_WRITE_RESPONSE = 4,
    USB4_HOT_PLUG_EVENT = 5,
    USB4_NOTIFICATION = 6,
    USB4_NOTIFICATION_ACK = 7,
    USB4_ENHANCED_NOTIFICATION_ACK = 8,
    USB4_INTER_DOMAIN = 9,
    USB4_TRANSMIT_DESCRIPTOR = 10,
    USB4_RECEIVE_DESCRIPTOR = 11,
    USB4_HEADER = 12,
    USB4_ROUTE_STRING = 13,
};

// The CS field of a read or write header (two bits).
enum EUSB4ConfigurationSpace : std::uint8_t
{
    USB4_PATH_CONFIGURATION_SPACE = 0,
    USB4_ADAPTER_CONFIGURATION_SPACE = 1,
    USB4_ROUTER_CONFIGURATION_SPACE = 2,
    USB4_COUNTERS_CONFIGURATION_SPACE = 3,
};

// Event codes of notifications, and above 127 the results the control port
// reports that never travel in a packet.
enum EUSB4EventCode : std::uint8_t
{
    ERR_CONN = 0,
    ERR_LINK = 1,
    ERR_ADDR = 2,
    ERR_ADP = 4,
    HP_ACK = 7,
    ERR_ENUM = 8,
    ERR_NUA = 9,
    ERR_LEN = 11,
    ERR_HEC = 12,
    ERR_FC = 13,
    ERR_PLUG = 14,
    ERR_LOCK = 15,
    DP_BW = 32,
    ROP_CMPLT = 33,
    POP_CMPLT = 34,
    PCIE_WAKE = 35,
    DP_CON_CHANGE = 36,
    DPTX_DISCOVERY = 37,
    LINK_RECOVERY = 38,
    ASYM_LINK = 39,
    INTER_DOMAIN_REQUEST_RECEIVED = 128,
    INTER_DOMAIN_RESPONSE_RECEIVED = 129,
    HOT_PLUG_EVENT_RECEIVED = 130,
    HOT_UNPLUG_EVENT_RECEIVED = 131,
    UNEXPECTED_PACKET = 132,
    RESPONSE_TIMED_OUT = 133,
    NO_ERROR = 255,
};

// The PDF of a ring frame (four bits; descriptors refuse 15). The values
// below mark control packets on ring 0.
enum EUSB4ControlProtocol : std::uint8_t
{
    PDF_NONE = 0,
    PDF_READ = 1,
    PDF_WRITE = 2,
    PDF_NOTIFICATION = 3,
    PDF_NOTIFICATION_ACK = 4,
    PDF_HOT_PLUG = 5,
    PDF_INTER_DOMAIN_REQUEST = 6,
    PDF_INTER_DOMAIN_RESPONSE = 7,
    PDF_ENHANCED_NOTIFICATION_ACK = 8,
    PDF_MAX = 0x0E,
};
