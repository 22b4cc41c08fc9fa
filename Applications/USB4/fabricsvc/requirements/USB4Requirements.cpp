#include "fabricsvc/requirements/USB4Requirements.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"

#include <cstddef>
#include <string_view>

// The table is built while compiling from the list of requirement numbers
// (USB4RequirementRows.h). A row carries the requirement's own sentence where this system quotes
// one; every other row reads "USB4 Specification requirement <number>.".

namespace {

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
    {"13.2.1.2.2.1.1",
     "A Router shall support the Bounce Mechanism."},
    {"13.2.1.2.2.1.2",
     "A Router shall set the Bounce bit to 1b and the ReturnBounce bit to 1b to target a Cable Re-timer "
     "that is adjacent to the Router's Link Partner."},
    {"13.4.2.1",
     "A Router shall support the \"bit banging\" interface defined in Vendor Specific 1 Capability. "
     "[Previously 13.4.2#1]"},
    {"13.4.2.2",
     "A Router shall return the value 00000080h when the 32 bits at addresses [78h:75h] are read. "
     "[Previously 13.4.2#2]"},
    {"13.4.2.3",
     "A Router shall return the value 01h when the byte at address 0148h is read. [Previously 13.4.2#3]"},
    {"13.4.2.4",
     "A Router shall return the value 00000111h when the 32 bits at addresses [1A7h:1A4h] are read. "
     "[Previously 13.4.2#4]"},
    {"TBT3.6.1",
     "All Thunderbolt compatible solutions except a platform integrated Host Router shall have a "
     "Thunderbolt VID (refer Section 8.4 of DROM Specification)."},
    {"TBT3.7.1",
     "A Device Router shall not contain any of the following values in the Product ID field in Router "
     "Configuration Space: 0x1500-0x15FF; 0x0B26"},
};

constexpr char kTextPrefix[] = "USB4 Specification requirement ";
constexpr std::size_t kMaxParts = 7;
using usb4rows::ForEachRow;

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
