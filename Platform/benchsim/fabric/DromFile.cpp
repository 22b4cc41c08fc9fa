// The bench file's "drom" of a router: its bytes as hexadecimal digits,
//   "drom": "00b1c2...",
// or what it says, every member optional:
//   "drom": { "form": "tbt3", "uuid": "0x5a00000000000001", "vendorName": "Acme", "modelName": "Dock",
//             "vendorId": "0x1234", "productId": "0x2000", "bcdUsb": "0x0400", "tid": 1,
//             "unused": [3, 4], "entries": "0502414200" }
#include <stdexcept>
#include <string>

#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Drom.h"
#include "benchsim/file/BenchJson.h"

namespace fabric {

namespace {

constexpr std::size_t kMaxDromBytes = 64 * 1024;

std::vector<std::uint8_t> ReadHex(const BenchJson& value)
{
    const std::string text = value.text();
    if (text.size() % 2 != 0 || text.size() / 2 > kMaxDromBytes)
        value.fail("must be an even number of hexadecimal digits, at most " + std::to_string(2 * kMaxDromBytes));
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint8_t byte = 0;
        for (char c : text.substr(i, 2)) {
            const int digit = (c >= '0' && c <= '9')   ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0)
                value.fail("must be hexadecimal digits only");
            byte = static_cast<std::uint8_t>(byte * 16 + digit);
        }
        bytes.push_back(byte);
    }
    return bytes;
}

// Printable ASCII: the entry ends with the zero the model adds.
std::string ReadName(const BenchJson& value)
{
    const std::string text = value.text();
    for (char c : text)
        if (c < 0x20 || c > 0x7E)
            value.fail("must be printable ASCII");
    return text;
}

DromContent ReadContent(const BenchJson& value)
{
    value.allowMembers(
        {"form", "uuid", "vendorName", "modelName", "vendorId", "productId", "bcdUsb", "tid", "unused", "entries"});
    DromContent content;
    if (value.has("form")) {
        const BenchJson form = value.member("form");
        const std::string text = form.text();
        if (text != "usb4" && text != "tbt3")
            form.fail("must be \"usb4\" or \"tbt3\"");
        content.form = text == "tbt3" ? DromForm::Tbt3 : DromForm::Usb4;
    }
    if (value.has("uuid"))
        content.uuid = value.member("uuid").number(0, UINT64_MAX);
    if (value.has("vendorName"))
        content.vendorName = ReadName(value.member("vendorName"));
    if (value.has("modelName"))
        content.modelName = ReadName(value.member("modelName"));
    content.vendorId = static_cast<std::uint16_t>(value.number("vendorId", 0, 0, 0xFFFF));
    content.productId = static_cast<std::uint16_t>(value.number("productId", 0, 0, 0xFFFF));
    if (value.has("bcdUsb"))
        content.bcdUsb = static_cast<std::uint16_t>(value.member("bcdUsb").number(0, 0xFFFF));
    if (value.has("tid"))
        content.tid = static_cast<std::uint32_t>(value.member("tid").number(0, 0xFFFFFFFF));
    if (value.has("unused"))
        for (const BenchJson& adapter : value.member("unused").elements())
            content.unusedAdapters.push_back(static_cast<std::uint8_t>(adapter.number(1, kMaxAdapter)));
    if (value.has("entries"))
        content.extraEntries = ReadHex(value.member("entries"));
    // What does not fit its header is refused here, with the member named.
    try {
        (void)BuildDrom(content, DromOwner{});
    } catch (const std::invalid_argument& error) {
        value.fail(error.what());
    }
    return content;
}

} // namespace

DromSpec ReadDrom(const BenchJson& value)
{
    DromSpec spec;
    if (value.raw().IsString())
        spec.image = ReadHex(value);
    else
        spec.content = ReadContent(value);
    return spec;
}

} // namespace fabric
