#include "fabrictests/core/RouterAccess.h"

#include "internal/DromLayout.h"
#include "internal/RouterOperationLayout.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/state/ServiceHelper.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/CRCCalculator.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <string>

namespace {

// Requirement rows: DROM Read supported; its metadata and status as defined.
constexpr auto REQ_DROM_READ_SUPPORTED = static_cast<EUSB4_Assertions>(1569);
constexpr auto REQ_DROM_READ_ANSWER = static_cast<EUSB4_Assertions>(1570);

constexpr std::uint8_t kDromReadDwords = 16;
constexpr std::uint8_t kFillByte = 0x12;
constexpr const char* kDromRead = "DROM Read";
constexpr const char* kOns = "Operation Not Supported _ONS_";

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(Le16(bytes, at)) | (std::uint32_t(Le16(bytes, at + 2)) << 16);
}

bool Tbt3Form(std::uint8_t firstByte) { return firstByte != 0; }

// Bytes set by hand (not by a retrieval) may not even hold their header.
bool HoldsHeader(const std::vector<std::uint8_t>& bytes)
{
    return !bytes.empty() && bytes.size() >= (Tbt3Form(bytes[0]) ? drom::kTbt3HeaderBytes : drom::kUsb4HeaderBytes);
}

// The data length as its header form counts it.
std::size_t DataLength(bool tbt3, std::uint16_t field) { return tbt3 ? field : (field & drom::USB4_DATA_LENGTH_MASK); }

// The form "reported" means: failures with r 2, warnings with r 1 or at Verbose level, else nothing.
bool Strict(EReportDROMErrors report) { return report == DROM_ERRORS_AS_FAILURES; }
bool Lenient(EReportDROMErrors report)
{
    return report == DROM_ERRORS_AS_WARNINGS || CAppState::IsLogVerbosityLevel(Verbose);
}

const char* EntryTypeName(std::uint8_t type)
{
    switch (type) {
    case 0:
        return "Reserved";
    case 1:
        return "ASCII Vendor Name";
    case 2:
        return "ASCII Model Name";
    case 8:
        return "TMU Minimum Requested Mode";
    case 9:
        return "Product Descriptor";
    case 10:
        return "Serial Number";
    case 11:
        return "USB Port Mapping";
    case 12:
        return "UTF16 Vendor Name";
    case 13:
        return "UTF16 Model Name";
    default:
        return "unknown Entry Type";
    }
}

CFormatInfo HeadingFormat()
{
    CFormatInfo format;
    format.m_Color = kPlainForeground;
    format.m_BackColor = kPlainBackground;
    format.m_FontWeight = kBoldFontWeight;
    return format;
}

} // namespace

bool CRouterAccess::dromReadAnswered(const AccessCommand& answer, EReportDROMErrors report, std::uint32_t index,
                                     std::uint32_t count)
{
    ZelLogger* log = CAppState::Log();
    CUSB4Helper* helper = Usb4Helper();
    const CSafeString route = m_routeString.ToHALFormatString();
    if (!answer.m_hasCommand || !answer.m_hasMetadata) {
        if (Strict(report))
            log->Write(TEST_STATUS_ABORT, "DROM Read failed: address = %u, size = %u.", index, count);
        if (Lenient(report))
            log->Warning("DROM Read failed: address = %u, size = %u.", index, count);
        return false;
    }
    if (rop::NotSupported(answer.m_command)) {
        if (Strict(report)) {
            log->Error("Router reports %s operation Not Supported despite intially supporting it. (%s = %ub).",
                       kDromRead, kOns, 1u);
            helper->USB4LogAssert(TEST_STATUS_FAIL, REQ_DROM_READ_SUPPORTED);
        } else if (Lenient(report)) {
            log->Info("Router at topology ID %s does not implement DROM (%s = %ub), exiting DROM read...", route.get(),
                      kOns, 1u);
        }
        return false;
    }
    const std::uint8_t status = rop::Status(answer.m_command);
    if (status != 0) {
        const CSafeString statusName = RouterOpStatusName(status, ROP_DROM_READ);
        if (Strict(report)) {
            log->Error("Invalid status for %s operation: 0x%x (%s) (Expected 0x%x (%s))", kDromRead, unsigned(status),
                       statusName.get(), 0u, "Success");
            helper->USB4LogAssert(TEST_STATUS_FAIL, REQ_DROM_READ_ANSWER);
        } else if (Lenient(report)) {
            log->Warning("DROM Read failed: %s = %02xh (%s)", "Status", unsigned(status), statusName.get());
        }
        return false;
    }
    const std::uint32_t expected = rop::DromMetadata(index, count);
    if (Strict(report) && answer.m_metadata != expected) {
        log->Error("%s operation returned 0x%x for metadata (Address = %u, Size = %u). Expected 0x%x (Address = %u, "
                   "Size = %u)",
                   kDromRead, answer.m_metadata, rop::DromIndex(answer.m_metadata), rop::DromCount(answer.m_metadata),
                   expected, index, count);
        helper->USB4LogAssert(TEST_STATUS_FAIL, REQ_DROM_READ_ANSWER);
    }
    return true;
}

std::optional<const std::uint8_t*> CRouterAccess::RetrieveFullDromBuffer(EReportDROMErrors report)
{
    ZelLogger* log = CAppState::Log();
    const CSafeString route = m_routeString.ToHALFormatString();
    const sv topologyId(route.get());
    m_dromValid = false;
    m_drom.clear();

    OperationData data{};
    AccessCommand answer = DromRead(data, 0, kDromReadDwords, topologyId, 0, ALLOW_FAIL_NONE);
    if (!dromReadAnswered(answer, report, 0, kDromReadDwords))
        return std::nullopt;

    std::vector<std::uint8_t> first(data.size() * 4);
    for (std::size_t k = 0; k < first.size(); ++k)
        first[k] = static_cast<std::uint8_t>(data[k / 4] >> (8 * (k % 4)));
    const bool tbt3 = Tbt3Form(first[drom::HEADER_FORM]);
    log->Write(TEST_STATUS_PASS, Verbose,
               tbt3 ? "%s: USB4 with TBT3 supported header detected" : "%s: USB4 DROM header detected - no TBT3 support",
               "RetrieveFullDromBuffer");
    const std::size_t header = tbt3 ? drom::kTbt3HeaderBytes : drom::kUsb4HeaderBytes;
    const std::size_t size = DataLength(tbt3, Le16(first, drom::DATA_LENGTH)) + drom::VERSION;

    // A size the header cannot hold, or one DROM Read cannot address, is refused with nothing stored.
    if (size < header || size > drom::kAddressableBytes) {
        const char* why = size < header ? "smaller than its header" : "more than DROM Read can address";
        if (Strict(report))
            log->Fail("DROM indicated a size of %u bytes (including header), %s (%u bytes).", unsigned(size), why,
                      unsigned(size < header ? header : drom::kAddressableBytes));
        else if (Lenient(report))
            log->Warning("DROM indicated a size of %u bytes (including header), %s (%u bytes).", unsigned(size), why,
                         unsigned(size < header ? header : drom::kAddressableBytes));
        return std::nullopt;
    }

    m_drom.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(header));
    const std::size_t wanted = size - header;
    std::vector<std::uint8_t> rest(wanted, kFillByte);
    std::uint32_t returned = rop::DromCount(answer.m_metadata);
    const std::size_t delivered = std::min<std::size_t>(returned, kDromReadDwords) * 4;
    std::size_t n = delivered > header ? std::min(delivered - header, wanted) : 0;
    std::copy_n(first.begin() + static_cast<std::ptrdiff_t>(header), n, rest.begin());

    std::uint32_t index = 0;
    while (n < wanted) {
        index += returned;
        const auto count = static_cast<std::uint8_t>(std::min<std::size_t>((wanted - n + 3) / 4, kDromReadDwords));
        answer = DromRead(data, static_cast<std::uint16_t>(index), count, topologyId, 0, ALLOW_FAIL_NONE);
        if (!dromReadAnswered(answer, report, index, count))
            return std::nullopt;
        returned = rop::DromCount(answer.m_metadata);
        if (returned != count) {
            const unsigned got = unsigned(header + n + 4 * returned);
            if (Strict(report))
                log->Fail("DROM indicated a size of %u bytes (including header), but only %u bytes were successfully "
                          "read.",
                          unsigned(size), got);
            else if (Lenient(report))
                log->Warning("DROM indicated a size of %u bytes (including header), but only %u bytes were "
                             "successfully read.",
                             unsigned(size), got);
            break;
        }
        const std::size_t take = std::min<std::size_t>(std::size_t(count) * 4, wanted - n);
        for (std::size_t k = 0; k < take; ++k)
            rest[n + k] = static_cast<std::uint8_t>(data[k / 4] >> (8 * (k % 4)));
        n += take;
    }
    m_drom.insert(m_drom.end(), rest.begin(), rest.end());
    m_dromValid = true;
    return DromData();
}

std::optional<const std::uint8_t*> CRouterAccess::DromData() const
{
    if (!m_dromValid)
        return std::nullopt;
    return m_drom.data();
}

std::uint32_t CRouterAccess::calcDROMCRC()
{
    if (!DromData() || !HoldsHeader(m_drom))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "DROM was not properly read before trying to calculate CRC32");
    const bool tbt3 = Tbt3Form(m_drom[drom::HEADER_FORM]);
    const std::size_t length =
        std::min(DataLength(tbt3, Le16(m_drom, drom::DATA_LENGTH)), m_drom.size() - drom::VERSION);
    return CRCCalculator::calculateCRC32(m_drom.data() + drom::VERSION, static_cast<unsigned>(length),
                                         drom::CRC32C_POLYNOMIAL);
}

void CRouterAccess::PrintReset()
{
    m_vendorName.clear();
    m_tid = 0;
    m_modelName.clear();
    m_vendorId = 0;
    m_bcdUsb = 0;
    m_hasUsbPortMapping = false;
    m_unusedAdapterCount = 0;
    m_unusedAdapters.clear();
}

void CRouterAccess::PrintDROMData(bool print)
{
    ZelLogger* log = CAppState::Log();
    const CFormatInfo heading = HeadingFormat();
    PrintReset();
    if (!DromData() || !HoldsHeader(m_drom))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "DROM has not been read from Router %s.",
                                     m_routeString.ToHALFormatString().get());
    if (CAppState::IsLogVerbosityLevel(Verbose)) {
        std::string code;
        ZelHelper::BytesToCode(code, m_drom.data(), m_drom.size(), false);
        log->Info("DROM bytes:\n%s", code.c_str());
    }
    const bool tbt3 = Tbt3Form(m_drom[drom::HEADER_FORM]);
    const std::size_t header = tbt3 ? drom::kTbt3HeaderBytes : drom::kUsb4HeaderBytes;
    const std::size_t dataLength = DataLength(tbt3, Le16(m_drom, drom::DATA_LENGTH));
    if (print) {
        if (!tbt3) {
            log->Info("USB4 DROM header detected - not TBT3 compatible");
            log->Info(heading, "\nUSB4 Header:\n");
            log->Info("  %-28s\t%d", "Version:", int(m_drom[drom::VERSION]));
            log->Info("  %-28s\t%d", "Length:", int(dataLength));
        } else {
            std::uint64_t uuid = 0;
            for (std::size_t k = 0; k < 8; ++k)
                uuid |= std::uint64_t(m_drom[drom::UUID + k]) << (8 * k);
            log->Info("USB4 with TBT3-Compatible DROM header detected");
            log->Info(heading, "\nTBT3 Identification:\n");
            log->Info("  %-28s\t0x%04X - %011llX - %01X (silicon vendor ID)\n", "UUID:", unsigned(uuid >> 48),
                      static_cast<unsigned long long>((uuid >> 4) & 0xFFFFFFFFFFFull), unsigned(uuid & 0xF));
            log->Info("\nTBT3 Header:\n");
            log->Info("  %-28s\t%d", "Version:", int(m_drom[drom::VERSION]));
            log->Info("  %-28s\t%d", "Length:", int(dataLength));
            log->Info("  %-28s\t0x%04X", "Manufacturer Vendor ID:", unsigned(Le16(m_drom, drom::TBT3_VENDOR_ID)));
            log->Info("  %-28s\t0x%04X", "Model ID:", unsigned(Le16(m_drom, drom::TBT3_MODEL_ID)));
            log->Info("  %-28s\t0x%02X  ", "Model Revision:", unsigned(m_drom[drom::TBT3_MODEL_REVISION]));
            log->Info("  %-28s\t0x%02X", "NVM revision:", unsigned(m_drom[drom::TBT3_NVM_REVISION]));
        }
    }
    parseDromEntries(print, header, dataLength + drom::VERSION);
}

void CRouterAccess::parseDromEntries(bool print, std::size_t header, std::size_t size)
{
    ZelLogger* log = CAppState::Log();
    const CFormatInfo heading = HeadingFormat();
    // Every read stays inside both the announced size and the bytes held.
    const std::size_t end = std::min(size, m_drom.size());
    for (std::size_t at = header; at + drom::ENTRY_BODY <= end;) {
        const std::size_t length = m_drom[at + drom::ENTRY_LENGTH];
        const std::uint8_t kind = m_drom[at + drom::ENTRY_KIND];
        const std::uint8_t number = kind & drom::ENTRY_NUMBER_MASK;
        // An entry ends at its own length or at the DROM's end, whichever comes first.
        const std::size_t entryEnd = std::min(at + length, end);
        log->Write(TEST_STATUS_PASS, Verbose, "Entry type 0x%x:  %s", unsigned(number), EntryTypeName(number));
        log->Write(TEST_STATUS_PASS, Verbose, "  EntryLength = %d", int(length));

        if (kind & drom::ENTRY_ADAPTER) {
            const bool disabled = (kind & drom::ENTRY_ADAPTER_DISABLED) != 0;
            if (print)
                log->Info("  Adapter Entry for adapter %u: %s (AD = %d)", unsigned(number),
                          disabled ? "disabled (unused)" : "enabled", disabled ? 1 : 0);
            if (disabled) {
                ++m_unusedAdapterCount;
                m_unusedAdapters.push_back(number);
            }
        } else {
            if (print)
                log->Info(heading, "\n  %s ", EntryTypeName(number));
            parseGenericEntry(print, number, at, entryEnd);
        }

        if (length == 0) {
            if (print)
                log->Info(CUSB4Helper::FORMAT_DEBUG, "Incorrect entry length = 0");
            break;
        }
        at += length;
    }
}

void CRouterAccess::parseGenericEntry(bool print, std::uint8_t type, std::size_t at, std::size_t entryEnd)
{
    ZelLogger* log = CAppState::Log();
    switch (type) {
    case drom::ENTRY_PRODUCT_DESCRIPTOR: {
        // A short descriptor leaves the fields as they were reset.
        if (entryEnd - at < drom::kProductDescriptorBytes)
            break;
        m_bcdUsb = Le16(m_drom, at + drom::PD_BCD_USB);
        m_vendorId = Le16(m_drom, at + drom::PD_VENDOR_ID);
        m_tid = Le32(m_drom, at + drom::PD_TID);
        if (print) {
            log->Info("    %-28s\t0x%04x", "bcd USB:", unsigned(m_bcdUsb));
            log->Info("    %-28s\t0x%04x", "VID:    ", unsigned(m_vendorId));
            log->Info("    %-28s\t0x%04x", "PID:    ", unsigned(Le16(m_drom, at + drom::PD_PRODUCT_ID)));
            log->Info("    %-28s\t0x%04x", "Product FW Revision:", unsigned(Le16(m_drom, at + drom::PD_FW_REVISION)));
            log->Info("    %-28s\t%lu", "TID:    ", static_cast<unsigned long>(m_tid));
            log->Info("    %-28s\t0x%02x", "Product HW version:", unsigned(m_drom[at + drom::PD_HW_VERSION]));
        }
        break;
    }
    case drom::ENTRY_ASCII_VENDOR_NAME:
    case drom::ENTRY_ASCII_MODEL_NAME: {
        // A name ends at its terminator or at its entry's end.
        const auto first = m_drom.begin() + static_cast<std::ptrdiff_t>(at + drom::ENTRY_BODY);
        const auto last = m_drom.begin() + static_cast<std::ptrdiff_t>(std::max(entryEnd, at + drom::ENTRY_BODY));
        const std::string name(first, std::find(first, last, std::uint8_t(0)));
        const bool vendor = type == drom::ENTRY_ASCII_VENDOR_NAME;
        (vendor ? m_vendorName : m_modelName) = CSafeString(name.c_str());
        if (print)
            log->Info("    %-20s %s", vendor ? "Vendor Name:" : "Model Name:", name.c_str());
        break;
    }
    case drom::ENTRY_USB_PORT_MAPPING: {
        m_hasUsbPortMapping = true;
        if (!print)
            break;
        unsigned portNumber = 1;
        // Only port entries that lie wholly inside the entry are printed.
        for (std::size_t p = at + drom::ENTRY_BODY; p + drom::kPortEntryBytes <= entryEnd;
             p += drom::kPortEntryBytes, ++portNumber) {
            const std::uint8_t b0 = m_drom[p];
            const std::uint8_t b1 = m_drom[p + 1];
            const std::uint8_t b2 = m_drom[p + 2];
            log->Info("Port Entry %u.  ", portNumber);
            log->Info("    %-24s\t%2u", "USB3 Port:", unsigned(b0 & 0xF));
            log->Info("    %-24s\t%2u", "PD Port:", unsigned(b1 & 0x1F));
            log->Info("    %-24s\t%2u", "xHCI Index:", unsigned((b1 >> 5) & 0x3));
            log->Info("    %-24s\t%2u", "USB-C:", unsigned(b1 >> 7));
            log->Info("    %-24s\t%2u", "USB3 DS adapter:", unsigned(b2 & 0x3F));
            log->Info("    %-24s\t%2u", "Tunneling support:", unsigned(b2 >> 7));
        }
        break;
    }
    default:
        break;
    }
}
