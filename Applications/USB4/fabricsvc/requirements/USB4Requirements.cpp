#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstddef>
#include <string_view>

// The table is built while compiling from the list of requirement numbers
// below. A row carries the requirement's own sentence where this system quotes
// one; every other row reads "USB4 Specification requirement <number>.".

namespace {

// The numbers in row order. "4.1.1.2.1-6" stands for the rows 4.1.1.2.1 to
// 4.1.1.2.6, whose last parts rise by one.
constexpr char kRowList[] =
    "1.7.1-6, 4.1.1.1.1, 4.1.1.2.1-2, 4.1.1.2.1.1-6, 4.1.1.2.2.1-9, 4.1.1.2.3.1.1-9, 4.1.1.2.3.2.1-9, "
    "4.1.1.2.4.1-9, 4.1.1.2.5.1-3, 4.1.1.2.5.1.1-3, 4.1.1.2.5.2.1-2, 4.1.1.2.6.1-4, 4.1.1.3.1, "
    "4.1.1.3.1.1-17, 4.1.1.3.2.1-24, 4.1.1.3.3.1-28, 4.1.2.1-2, 4.1.2.1.1-3, 4.1.2.1.1.1-4, 4.1.2.2.1-3, "
    "4.1.2.3.1-17, 4.1.2.4.1-5, 4.1.2.5.1-5, 4.1.2.5.1.1.1-7, 4.1.2.5.1.2.1-14, 4.2.1.1.1.1-2, "
    "4.2.1.1.3.1-3, 4.2.1.2.1.1-5, 4.2.1.2.2.1-7, 4.2.1.2.3.1-2, 4.2.1.3.1.1-3, 4.2.1.3.2.1-6, "
    "4.2.1.3.3.1-6, 4.2.1.3.4.1-7, 4.2.1.3.5.1-11, 4.2.1.4.1.1-3, 4.2.1.4.3.1-11, 4.2.1.5.1.1-2, "
    "4.2.1.5.2.1-3, 4.2.1.5.3.1-4, 4.2.1.6.1-2, 4.2.1.6.1.1-7, 4.2.1.6.1.1.1-2, 4.2.1.6.1.2.1-10, "
    "4.2.1.6.2.1-39, 4.2.1.6.3.1-30, 4.2.1.6.4.1-4, 4.2.1.6.5.1-5, 4.2.1.6.5.1.1-19, 4.2.1.6.5.2.1-13, "
    "4.2.1.6.5.3.1-15, 4.2.2.1, 4.2.2.1.1, 4.2.2.2.1-8, 4.2.2.2.1.1-3, 4.2.2.4.1, 4.3.1, 4.3.2.1.1, "
    "4.3.3.1-3, 4.3.4.1, 4.3.4.1.1-3, 4.3.4.2.1-2, 4.3.4.3.1-4, 4.3.5.1-6, 4.3.5.8, 4.3.6.1-14, "
    "4.3.6.1.1-13, 4.3.6.2.1-3, 4.4.1.1-2, 4.4.2.1-31, 4.4.3.1-4, 4.4.4.1-10, 4.4.5.1.1.1-7, 4.4.5.1.3.1-4, "
    "4.4.5.2.1.1-8, 4.4.5.2.2.1-9, 4.4.6.1-5, 4.4.6.2.1.1-4, 4.4.6.2.1.1.1-3, 4.4.6.2.1.2.1-4, 4.4.7.1-3, "
    "4.5.1.1-14, 4.5.2.1-3, 4.5.3.1-9, 4.5.4.1.1, 4.5.4.2.1-5, 5.1.2.1-2, 5.1.2.1.1-3, 5.1.2.1.1.1-11, "
    "5.1.2.2.1-2, 5.1.2.3.1-2, 5.1.3.1-2, 5.1.3.1.1-4, 5.1.3.1.1.1, 5.1.3.3.1.1-3, 5.1.3.3.2.1-6, "
    "5.1.3.3.3.1, 5.1.3.3.4.1, 5.1.4.1-7, 5.1.5.1-5, 5.2.1.1-8, 5.2.3.1-4, 5.2.4.1-3, 5.2.4.1.1-2, "
    "5.2.4.2.1-5, 5.2.4.3.1-8, 5.2.5.1-21, 5.3.1.1-2, 5.3.2.1, 5.3.2.1.1-4, 5.3.2.1.1.1-10, 5.3.2.1.1.1.1-2, "
    "5.3.2.1.1.2.1-2, 5.3.2.1.1.3.1-2, 5.3.2.1.1.4.1-2, 5.3.2.1.2.1-11, 5.3.2.1.3.1-15, 5.3.2.2.1-3, "
    "5.3.2.2.2.1-4, 5.3.2.3.1-8, 5.3.3.1, 5.3.3.1.2, 5.3.3.1.1.1-12, 5.3.3.1.2.1, 5.3.3.1.3.1, 5.3.4.1-2, "
    "5.4.1, 5.4.1.1-5, 5.4.2.1-7, 6.4.1.1, 6.4.2.2.1-12, 6.4.2.4.1-10, 6.4.2.6.1-7, 6.4.2.7.1-6, "
    "6.4.2.9.1-2, 6.4.2.10.1-3, 6.4.2.11.1-3, 6.4.2.12.1-3, 6.4.3.1.1-2, 6.4.3.2.1-15, 6.4.3.2.1.1-4, "
    "6.4.3.3.1-15, 6.4.4.1-4, 6.6.1-3, 6.7.1-19, 6.8.1-7, 6.8.1.1.1-3, 6.8.1.2.1-2, 6.8.1.3.1, 6.8.2.1.1, "
    "6.8.2.2.1, 6.9.1-3, 6.10.1-17, 7.1-5, 7.1.2.1.1-5, 7.1.2.2.1-2, 7.1.2.3.1-2, 7.2.1.1-7, 7.2.2.1-11, "
    "7.2.3.1-7, 7.3.1.1-8, 7.3.1.1.1-13, 7.3.1.2.1-4, 7.3.1.3.1-3, 7.3.1.3.1.1-12, 7.3.1.3.2.1-15, "
    "7.3.2.1-10, 7.3.3.1.1, 7.3.3.2.1-21, 7.3.3.3.1-7, 7.4.1, 7.4.1.1-13, 7.4.2.1.1, 7.4.2.2.1, 7.4.2.3.1-3, "
    "7.5.1-2, 7.5.1.1-4, 7.5.2.1-6, 7.6.1.1, 7.6.3.1, 8.1.1-8, 8.2.1-4, 8.2.1.1-4, 8.2.1.1.1-40, "
    "8.2.1.1.1.1-5, 8.2.1.2.1-49, 8.2.1.2.1.1-3, 8.2.1.2.2.1-2, 8.2.1.3.1-6, 8.2.1.4.1-7, 8.2.2.1-24, "
    "8.2.2.1.1-37, 8.2.2.2.1-29, 8.2.2.3.1-31, 8.2.2.4.1-44, 8.2.2.5.1.1-19, 8.2.2.5.2.1-9, 8.2.2.6.1.1-29, "
    "8.2.2.6.2.1-21, 8.2.2.6.3.1-7, 8.2.2.7.1-10, 8.2.2.8.1-5, 8.2.3.1.1-3, 8.2.3.2.1-5, 8.2.3.3.1-5, "
    "8.2.4.1-13, 8.3.1-4, 8.3.1.1-10, 8.3.1.1.1.1-2, 8.3.1.1.2.1-3, 8.3.1.1.3.1-3, 8.3.1.1.4.1-5, "
    "8.3.1.2.1.1-2, 8.3.1.2.2.1-3, 8.3.1.2.3.1-2, 8.3.1.2.4.1-2, 8.3.1.2.5.1-3, 8.3.1.2.6.1-2, "
    "8.3.1.3.1.1-11, 8.3.1.3.2.1-14, 8.3.1.3.3.1-6, 8.3.1.3.3.1.1, 8.3.1.3.4.1-3, 8.3.1.3.5.1-4, "
    "8.3.1.3.6.1-8, 8.3.1.4.1.1-2, 8.3.1.4.2.1-3, 8.3.2.1.1-9, 8.3.2.2.1.1-6, 8.3.2.2.2.1-5, 8.3.2.2.3.1-4, "
    "8.3.2.2.4.1-6, 8.3.2.2.5.1-5, 8.3.2.2.6.1-5, 8.3.2.2.7.1-4, 8.3.2.2.8.1-3, 8.3.2.2.9.1, 8.3.2.3.1.1-6, "
    "8.3.2.3.2.1-3, 8.3.2.3.3.1-6, 8.3.2.4.1.1-12, 8.3.2.4.2.1-5, 8.3.2.4.3.1-3, 8.3.2.4.4.1-5, 9.1-20, "
    "9.1.1.1-12, 9.1.1.1.1-4, 9.1.1.1.1.1-5, 9.1.1.1.2.1-7, 9.1.1.1.3.1-3, 9.1.1.1.4.1-3, 9.1.1.1.5.1-3, "
    "9.1.1.1.6.1-3, 9.1.1.1.7.1-9, 9.1.1.1.8.1-5, 9.1.1.1.9.1-3, 9.1.1.2.1-13, 9.1.1.3.1.1-3, 9.1.1.3.2.1-2, "
    "9.1.1.4.1, 9.1.1.5.1-3, 9.1.1.6.1-7, 9.1.1.7.1-9, 9.1.1.8.1-13, 9.1.1.9.1-2, 9.1.1.10.1-3, "
    "9.1.1.10.1.1-4, 9.1.1.10.2.1-2, 9.1.1.10.3.1-2, 9.1.1.10.4.1-2, 9.1.1.10.5.1-2, 9.1.1.10.6.1-2, "
    "9.1.1.10.7.1-2, 9.1.2.1-9, 9.1.3.1-2, 9.1.4.1-4, 9.1.5.1-5, 9.1.6.1, 9.2.1, 9.2.1.1-4, 9.2.1.1.1-5, "
    "9.2.1.2.1, 9.2.2.1, 9.2.3.1, 9.3.1, 9.3.2.1-8, 9.4.1, 9.4.1.1.1-3, 9.4.1.2.1, 9.4.1.3.1, 9.4.1.5.1-13, "
    "9.4.1.6.1, 9.4.1.6.1.1-6, 9.4.1.6.2.1-11, 9.4.1.6.3.1-8, 9.4.1.6.4.1-5, 9.4.1.6.5.1-9, 9.4.1.6.6.1-6, "
    "9.4.1.6.7.1-8, 9.4.1.6.8.1-3, 9.4.1.6.9.1-2, 9.4.2.1.1-6, 9.4.2.3.1-2, 9.4.2.4.1, 9.4.2.5.1, 9.4.2.6.1, "
    "9.4.2.7.1, 9.4.3.1.1-6, 9.4.3.2.1-2, 9.4.3.3.1-5, 9.4.3.4.1-2, 9.4.3.5.1-2, 9.5.1-6, 9.5.1.1, "
    "9.5.2.1-4, 9.6.1.1-4, 9.6.2.1.1-2, 9.6.2.2.1-2, 10.1-5, 10.1.3.1-2, 10.2.1.1-3, 10.2.2.1-3, 10.2.3.1, "
    "10.2.4.1, 10.2.5.1-2, 10.3.1.1-4, 10.3.1.1.1-2, 10.3.1.2.1-2, 10.3.2.2.1-2, 10.3.3.1.1-4, 10.3.3.2.1-2, "
    "10.3.3.2.1.1, 10.3.4.1.1-4, 10.3.4.2.1-2, 10.3.4.2.1.1-5, 10.3.4.2.1.1.1-5, 10.3.4.2.2.1-11, "
    "10.3.4.2.3.1-2, 10.3.4.2.3.1.1-12, 10.3.4.2.3.2.1-4, 10.3.4.2.3.3.1-7, 10.3.4.2.4.1-5, 10.3.4.3.1-2, "
    "10.3.4.3.1.1-3, 10.4.2.1.1-6, 10.4.2.2.1, 10.4.3.1.1-3, 10.4.3.2.1-3, 10.4.3.3.1-3, 10.4.3.4.1-4, "
    "10.4.3.5.1-3, 10.4.4.1.1-2, 10.4.4.1.1.1-5, 10.4.4.1.2.1-4, 10.4.4.2.1-2, 10.4.4.2.1.1-2, "
    "10.4.4.2.2.1-10, 10.4.4.2.3.1, 10.4.4.2.3.1.1-3, 10.4.4.3.1-2, 10.4.4.3.1.1-2, 10.4.4.3.2.1-5, "
    "10.4.4.3.3.1, 10.4.4.3.3.1.1-3, 10.4.4.4.1-2, 10.4.4.5.1-2, 10.4.4.6.1-2, 10.4.5.1-4, 10.4.5.1.1-3, "
    "10.4.5.2.1.1-6, 10.4.5.2.2.1-7, 10.4.6.1.1-6, 10.4.6.2.1-4, 10.4.6.3.1-6, 10.4.7.1-3, 10.4.8.1-5, "
    "10.4.9.1-5, 10.4.10.1.1, 10.4.10.1.1.1-13, 10.4.10.1.2.1-4, 10.4.10.2.1, 10.4.10.2.1.1-7, "
    "10.4.10.2.2.1-10, 10.4.3.10.1-2, 10.4.3.10.1.1-12, 10.4.3.10.2.1-9, 10.4.10.4.1, 10.4.11.1-3, "
    "10.4.12.1, 10.4.13.1-2, 10.4.14.1.1-4, 10.4.14.2.1-4, 10.4.15.1.1.1-5, 10.4.15.1.2.1-3, 10.4.15.2.1.1, "
    "10.5.1.1.1.1-19, 10.5.1.1.2.1-5, 10.5.1.2.1-10, 10.5.1.3.1-11, 10.5.1.4.1.1-22, 10.5.1.4.2.1-3, "
    "10.5.1.5.1-4, 10.5.2.1.1-16, 10.5.2.2.2.1-5, 10.5.2.2.4.1, 10.5.2.3.1-6, 10.5.2.4.1-8, 10.5.3.1.1-9, "
    "10.5.3.2.1-3, 10.5.3.3.1-3, 10.5.3.3.1.1-7, 10.5.3.3.1.1.1-10, 10.5.3.3.2.1-2, 10.5.4.1.1.1-3, "
    "10.5.4.1.2.1-5, 10.5.4.1.3.1-9, 10.5.4.1.4.1-7, 10.5.4.2.1-3, 10.5.5.1-9, 10.5.5.1.1, 10.5.5.2.1, "
    "10.5.6.1-3, 10.5.7.1-3, 10.5.7.1.1-5, 10.5.7.2.1-8, 10.5.7.3.1-12, 10.6.1.2.1-5, 10.6.1.3.1-5, "
    "10.6.2.1.1-5, 10.6.2.2.1-10, 10.7.1, 10.7.1.1-8, 10.7.2.1-15, 10.7.2.1.1-3, 10.7.3.1, 10.8.1.1, "
    "10.8.1.2.1-3, 10.8.1.3.1-5, 10.8.1.3.1.1-4, 10.8.1.3.3.1-2, 10.8.2.1, 10.8.2.1.1-15, 11.1-6, "
    "11.1.1.1-8, 11.1.1.1.1, 11.1.1.1.1.1-2, 11.1.1.1.2.1-2, 11.1.1.1.3.1-10, 11.1.1.2.1-2, 11.1.1.2.1.1-5, "
    "11.1.1.2.2.1-3, 11.1.1.3.1-4, 11.1.1.4.1.1-2, 11.1.1.4.2.1-2, 11.1.1.4.3.1-6, 11.1.1.4.4.1, "
    "11.1.1.4.5.1-3, 11.1.2.1-2, 11.1.3.1-3, 11.1.4.1.1-2, 11.1.4.2.1-4, 11.2.1, 11.2.1.1, 11.2.1.1.1, "
    "11.2.1.2.1-4, 11.2.1.3.1-2, 11.2.1.4.1, 11.2.1.5.1, 11.2.1.6.1, 11.2.2.1, 11.2.3.1-5, 11.2.4.1-2, "
    "11.2.4.1.1-3, 11.2.4.2.1-5, 11.2.4.3.1.1, 11.2.4.3.2.1, 11.3.1, 11.3.1.1-5, 11.3.2.1-3, 12.1-7, "
    "12.1.1-2, 12.1.1.1-8, 12.1.3.1-11, 12.2.1, 12.2.1.1.1-4, 12.2.1.2.1-3, 12.2.2.1.1, 12.2.2.3.1-8, "
    "12.2.2.4.1-11, 12.3.1, 12.3.1.1-20, 12.3.2.1, 12.3.2.1.1-22, 12.3.2.2.1-6, 12.4.1-2, 12.4.1.1-18, "
    "12.4.2.1-4, 12.4.2.1.1-18, 12.4.2.2.1-10, 12.5.1, 12.5.1.1-6, 12.5.2.1-2, 12.5.3.1-3, 12.5.4.1-3, "
    "12.6.1-4, 12.6.1.1-9, 12.6.3.1.1.1, 12.6.3.1.3.1-2, 12.6.3.2.1, 12.6.3.2.4.1, 12.6.3.2.5.1-2, "
    "12.6.3.3.1.1, 12.6.3.3.4.1-2, 12.6.3.3.5.1-2, 12.6.3.3.6.1-6, 12.6.3.4.1.1-2, 13.2.1.1.1-4, "
    "13.2.1.2.1.1, 13.2.1.2.2.1-6, 13.2.1.2.2.1.1-4, 13.2.1.2.3.1, 13.2.1.3.1-2, 13.2.1.4.1.1-2, "
    "13.2.1.4.2.1-8, 13.2.1.4.3.1-13, 13.2.1.4.4.1-8, 13.2.1.4.4.1.1-14, 13.2.1.4.4.2.1-13, 13.2.2.1.1.1-6, "
    "13.2.2.2.1-3, 13.2.3.1.1-2, 13.2.3.2.1, 13.2.4.1, 13.2.4.1.1-3, 13.2.4.2.1-3, 13.2.4.3.1, 13.2.4.4.1-2, "
    "13.3.1.1-4, 13.3.2.1-3, 13.4.3.1-5, 13.4.2.1-4, 13.4.6.1.1-13, 13.4.6.2.1-2, 13.6.1, 13.6.1.1-2, "
    "13.6.1.1.1-2, 13.6.1.2.1-25, 13.6.1.3.1-5, 13.6.1.4.1-5, 13.6.1.5.1-4, 13.6.1.5.1.1-9, 13.6.1.5.2.1-17, "
    "13.6.2.1-6, 13.6.2.1.1-5, 13.6.2.2.1-2, 13.8.1.1.1-5, TBT3.6.1, TBT3.7.1";

struct QuotedRequirement
{
    std::string_view number;
    char const* text;
};

// The sentences the tests quote when they log a requirement, in row order.
constexpr QuotedRequirement kQuoted[] = {
    {"4.1.1.1.1",
     "A Sideband Channel shall encode all transmitted Symbols using the 10-bit Start/Stop encoding "
     "scheme as follows: A Start bit (logical 0b), Eight bits of payload, and A Stop bit (logical 1b)."},
    {"4.1.1.3.2.21",
     "When a response to a local access is ready or when a Response Transaction is received, the "
     "Router shall update the USB4 Port Capability as follows: The No Response bit is updated."},
    {"4.1.1.3.2.24",
     "The Router shall then set the Pending bit in the USB4 Port Capability to 0b."},
    {"7.6.3.1",
     "A Router shall update its local time when the Post Time is less than or equal to the Nanoseconds"
     " field in the Host Router Time Register."},
    {"8.2.2.4.11",
     "A Router shall set the Pending bit to 0b after it finishes the SB Register Space read/write."},
    {"8.3.1.2.5.1",
     "A Device Router shall support the DROM Read Router Operation."},
    {"8.3.1.2.5.2",
     "A Router shall return the Metadata and Status fields defined in Table 8-44."},
    {"9.1.1.1",
     "A USB3 Adapter Layer shall follow the rules below when encapsulating a USB3 construct into a "
     "Tunneled Packet: An LFPS event, a Ordered Set, an Out of Band Message, a Link Management Packet,"
     " a Transaction Packet, and an Isochronous Timestamp Packet shall each be encapsulated into a "
     "single separate Tunneled Packet."},
    {"10.2.2.1",
     "While in the Present state, a DP Adapter shall set its Adapter Configuration Spaces to their "
     "default values."},
    {"11.1",
     "A USB4 host that tunnels PCIe traffic does one of the following: Incorporate an internal PCIe "
     "Switch; Connect to a Root Complex via Root Ports."},
    {"11.3",
     "A USB4 hub shall support PCIe Tunneling. A USB4 hub shall contain an internal PCIe Switch."},
    {"11.5",
     "A USB4 device that tunnels PCIe traffic shall contain either an internal PCIe Switch or an "
     "internal PCIe Endpoint."},
    {"11.2.1.2.1",
     "The LTSSM shall support the L1 state."},
    {"11.2.4.1",
     "A USB4 Hub shall support PTM as defined in the PCIe Specification with the modifications in this"
     " section."},
    {"12.4",
     "A Host Interface Adapter Layer shall implement N Transmit Descriptor Rings and N Receive "
     "Descriptor Rings, where N >= 3."},
    {"12.2.2.3.2",
     "If E2E flow control is enabled for the Transmit Descriptor Ring and the Ring is in Raw Mode, the"
     " Host Interface Adapter Layer shall not transmit a Tunneled Packet unless at least one credit "
     "for the corresponding Transmit Descriptor Ring is available."},
    {"TBT3.6.1",
     "All Thunderbolt compatible solutions except a platform integrated Host Router shall have a "
     "Thunderbolt VID (refer Section 8.4 of DROM Specification)."},
    {"TBT3.7.1",
     "A Device Router shall not contain any of the following values in the Product ID field in Router "
     "Configuration Space: 0x1500-0x15FF; 0x0B26"},
};

constexpr char kTextPrefix[] = "USB4 Specification requirement ";
constexpr std::size_t kListLength = sizeof kRowList - 1;
constexpr std::size_t kMaxParts = 7;
constexpr std::size_t kMaxNumberLength = 24;

// Walks the list, handing each row's number to visit.
template <typename Visit>
constexpr void ForEachRow(Visit visit)
{
    std::size_t i = 0;
    while (i < kListLength) {
        const std::size_t begin = i;
        while (i < kListLength && kRowList[i] != ',')
            ++i;
        const std::size_t end = i;
        i += 2; // ", "
        std::size_t dash = end;
        std::size_t lastDot = begin;
        for (std::size_t k = begin; k < end; ++k) {
            if (kRowList[k] == '-')
                dash = k;
            else if (kRowList[k] == '.' && dash == end)
                lastDot = k;
        }
        unsigned int first = 0;
        for (std::size_t k = lastDot + 1; k < dash; ++k)
            first = first * 10 + unsigned(kRowList[k] - '0');
        unsigned int last = first;
        if (dash != end) {
            last = 0;
            for (std::size_t k = dash + 1; k < end; ++k)
                last = last * 10 + unsigned(kRowList[k] - '0');
        }
        for (unsigned int value = first; value <= last; ++value) {
            char number[kMaxNumberLength]{};
            std::size_t length = 0;
            for (std::size_t k = begin; k <= lastDot; ++k)
                number[length++] = kRowList[k];
            if (value >= 10)
                number[length++] = char('0' + value / 10);
            number[length++] = char('0' + value % 10);
            visit(std::string_view(number, length));
        }
    }
}

struct Sizes
{
    std::size_t rows = 0;
    std::size_t partBytes = 0;
    std::size_t textBytes = 0;
};

constexpr Sizes Measure()
{
    Sizes sizes;
    ForEachRow([&sizes](std::string_view number) {
        ++sizes.rows;
        sizes.partBytes += number.size() + 1;
        sizes.textBytes += sizeof kTextPrefix - 1 + number.size() + 2;
    });
    return sizes;
}

constexpr Sizes kSizes = Measure();
static_assert(kSizes.rows == USB4_ASSERTION_COUNT, "the requirement list must hold 3160 rows");

// Each pool is built by an evaluation of its own, which keeps every one
// within the compilers' step limits.

// Every part of every number as its own NUL-terminated text.
struct PartPool
{
    char bytes[kSizes.partBytes]{};
    std::size_t start[USB4_ASSERTION_COUNT][kMaxParts]{};
    std::size_t count[USB4_ASSERTION_COUNT]{};
};

constexpr PartPool ExpandParts()
{
    PartPool pool;
    std::size_t row = 0;
    std::size_t at = 0;
    ForEachRow([&](std::string_view number) {
        std::size_t count = 0;
        pool.start[row][count++] = at;
        for (char c : number) {
            if (c != '.') {
                pool.bytes[at++] = c;
                continue;
            }
            pool.bytes[at++] = '\0';
            if (count == kMaxParts)
                throw "a requirement number has more than seven parts";
            pool.start[row][count++] = at;
        }
        pool.bytes[at++] = '\0';
        pool.count[row++] = count;
    });
    return pool;
}

constexpr PartPool kParts = ExpandParts();

// "USB4 Specification requirement <number>." for every row.
struct TextPool
{
    char bytes[kSizes.textBytes]{};
    std::size_t start[USB4_ASSERTION_COUNT]{};
};

constexpr TextPool ExpandTexts()
{
    TextPool pool;
    std::size_t row = 0;
    std::size_t at = 0;
    ForEachRow([&](std::string_view number) {
        pool.start[row++] = at;
        for (std::size_t k = 0; k + 1 < sizeof kTextPrefix; ++k)
            pool.bytes[at++] = kTextPrefix[k];
        for (char c : number)
            pool.bytes[at++] = c;
        pool.bytes[at++] = '.';
        pool.bytes[at++] = '\0';
    });
    return pool;
}

constexpr TextPool kDefaultTexts = ExpandTexts();

// Per row, the quoted sentence it carries (std::size(kQuoted): none).
struct QuotedRows
{
    std::size_t index[USB4_ASSERTION_COUNT]{};
};

// A walk beside the rows: each sentence must be met, once, in its turn.
constexpr QuotedRows FindQuotedRows()
{
    QuotedRows rows;
    std::size_t next = 0;
    std::size_t row = 0;
    ForEachRow([&](std::string_view number) {
        const bool match = next < std::size(kQuoted) && kQuoted[next].number == number;
        rows.index[row++] = match ? next++ : std::size(kQuoted);
    });
    if (next != std::size(kQuoted))
        throw "every quoted sentence names a row, in row order";
    return rows;
}

constexpr QuotedRows kQuotedRows = FindQuotedRows();

constexpr std::array<ZelAssertionNumbers, USB4_ASSERTION_COUNT> MakeNumbers()
{
    std::array<ZelAssertionNumbers, USB4_ASSERTION_COUNT> numbers{};
    for (std::size_t row = 0; row < USB4_ASSERTION_COUNT; ++row) {
        numbers[row].m_Parts[0] = "USB4";
        for (std::size_t k = 0; k < kParts.count[row]; ++k)
            numbers[row].m_Parts[k + 1] = &kParts.bytes[kParts.start[row][k]];
    }
    return numbers;
}

constexpr std::array<char const*, USB4_ASSERTION_COUNT> MakeTexts()
{
    std::array<char const*, USB4_ASSERTION_COUNT> texts{};
    for (std::size_t row = 0; row < USB4_ASSERTION_COUNT; ++row) {
        const std::size_t quoted = kQuotedRows.index[row];
        texts[row] = quoted < std::size(kQuoted) ? kQuoted[quoted].text : &kDefaultTexts.bytes[kDefaultTexts.start[row]];
    }
    return texts;
}

} // namespace

constexpr std::array<ZelAssertionNumbers, USB4_ASSERTION_COUNT> USB4_ASSERTION_NUMBERS = MakeNumbers();
constexpr std::array<char const*, USB4_ASSERTION_COUNT> USB4_ASSERTION_STRINGS = MakeTexts();
