#include "fabrictests/dptunnelling/DPCDDump.h"

#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

namespace {

// How much of a bad token an error message shows.
constexpr std::size_t kShownTokenLength = 32;
// The characters of a ".txt" address token that hold its number: from the fourth on, at most five.
constexpr std::size_t kTxtAddressStart = 3;
constexpr std::size_t kTxtAddressDigits = 5;

// A string-to-int conversion in the base: leading blanks and a sign, the digits up to the first
// character that is none; no digit, or a value beyond 32 bits signed, is an error of the line.
std::int32_t DumpNumber(const std::string& token, int base, unsigned line)
{
    const std::string shown = token.substr(0, kShownTokenLength);
    try {
        return std::stoi(token, nullptr, base);
    } catch (const std::invalid_argument&) {
        DoThrow<ZelRunTimeException>("DPCD Data file line %u: \"%s\" holds no number.", line, shown.c_str());
    } catch (const std::out_of_range&) {
        DoThrow<ZelRunTimeException>("DPCD Data file line %u: \"%s\" is out of range.", line, shown.c_str());
    }
}

std::uint8_t DumpByte(const std::string& token, int base, unsigned line)
{
    return static_cast<std::uint8_t>(DumpNumber(token, base, line) & 0xFF);
}

// One line of a format: the bytes it gives are appended; the state carries over between lines.
class DumpFormat
{
public:
    virtual ~DumpFormat() = default;
    virtual void take(const std::string& text, unsigned line, std::vector<std::uint8_t>& bytes) = 0;
};

// An address line (anywhere "0x" and more) marks the start when it names 0xE0000; once
// started, every token of the other non-empty lines is a hexadecimal byte.
class HexDump : public DumpFormat
{
public:
    void take(const std::string& text, unsigned line, std::vector<std::uint8_t>& bytes) override
    {
        static const std::regex address("0x\\S+");
        static const std::regex token("\\S+");
        if (text.empty())
            return;
        std::smatch found;
        if (std::regex_search(text, found, address)) {
            if (static_cast<std::uint32_t>(DumpNumber(found.str().substr(2), 16, line)) == kDPCDTunnelFirst)
                m_started = true;
            return;
        }
        if (!m_started)
            DoThrow<ZelRunTimeException>("DPCD Data file line %u: data before the address line of 0x%05X.", line,
                                         kDPCDTunnelFirst);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
            bytes.push_back(DumpByte(it->str(), 16, line));
    }

private:
    bool m_started = false;
};

// A row whose first non-digit is a comma: a decimal address, then the bytes from it, taken
// when the address has all the bits of 0xE0000.
class CsvDump : public DumpFormat
{
public:
    void take(const std::string& text, unsigned line, std::vector<std::uint8_t>& bytes) override
    {
        static const std::regex nonDigit("\\D");
        static const std::regex number("\\d+");
        std::smatch first;
        if (!std::regex_search(text, first, nonDigit) || first.str() != ",")
            return;
        auto it = std::sregex_iterator(text.begin(), text.end(), number);
        if (it == std::sregex_iterator())
            return;
        const auto address = static_cast<std::uint32_t>(DumpNumber(it->str(), 10, line));
        if ((address & kDPCDTunnelFirst) != kDPCDTunnelFirst)
            return;
        for (++it; it != std::sregex_iterator(); ++it)
            bytes.push_back(DumpByte(it->str(), 10, line));
    }
};

// "[0xE0000] 0x12": one register a line, taken only at the next address expected.
class TxtDump : public DumpFormat
{
public:
    void take(const std::string& text, unsigned line, std::vector<std::uint8_t>& bytes) override
    {
        static const std::regex address("\\[\\S+\\]");
        static const std::regex value("\\s0x\\S+");
        std::smatch found;
        if (!std::regex_search(text, found, address))
            return;
        const std::string token = found.str();
        const std::string digits = token.size() > kTxtAddressStart ? token.substr(kTxtAddressStart, kTxtAddressDigits)
                                                                   : std::string();
        if (static_cast<std::uint32_t>(DumpNumber(digits, 16, line)) != m_next)
            return;
        if (!std::regex_search(text, found, value))
            DoThrow<ZelRunTimeException>("DPCD Data file line %u: no value for register 0x%05X.", line, m_next);
        bytes.push_back(DumpByte(found.str().substr(3), 16, line));
        ++m_next;
    }

private:
    std::uint32_t m_next = kDPCDTunnelFirst;
};

} // namespace

std::vector<std::uint8_t> ReadDPCDDump(std::istream& in, std::string_view extension)
{
    std::unique_ptr<DumpFormat> format;
    if (extension == ".hex")
        format = std::make_unique<HexDump>();
    else if (extension == ".csv")
        format = std::make_unique<CsvDump>();
    else if (extension == ".txt")
        format = std::make_unique<TxtDump>();
    std::vector<std::uint8_t> bytes;
    std::string text;
    for (unsigned line = 1; bytes.size() < kDPCDTunnelBytes && std::getline(in, text); ++line) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.size() > kDPCDDumpLineLimit)
            break;
        if (!format)
            DoThrow<ZelRunTimeException>("File is of an unexpected format: %s. Unable to Extract Data.",
                                         std::string(extension).c_str());
        format->take(text, line, bytes);
    }
    return bytes;
}
