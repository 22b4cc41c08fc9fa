// The hexadecimal dump of a descriptor range, one labelled line per descriptor.
#include "buskit/DescriptorRange.h"

#include "internal/BuskitSupport.h"
#include "buskit/UsbHelper.h"

namespace {

struct DumpForm {
    const char* offsetFormat;
    const char* labelSeparator;
};

constexpr DumpForm kCommentForm = {"/* % 4Xh */  ", " // "};
constexpr DumpForm kPlainForm = {"% 4Xh:  ", " : "};

void StartLine(std::string& text, const DumpForm& form, long offset)
{
    if (!text.empty())
        text += '\n';
    text += buskit::Format(form.offsetFormat, static_cast<unsigned>(static_cast<uint16_t>(offset)));
}

} // namespace

CDescriptorRange::StringPtr CDescriptorRange::OutputString(bool comment) const
{
    UsbHelper(); // the labels belong to the USB helper; without one there is no dump
    StringPtr result(new std::string(), &TheStringDeleter);
    std::string& text = *result;
    const DumpForm& form = comment ? kCommentForm : kPlainForm;
    const auto validEnd = ValidUntil();
    ZEL_USB_INTERFACE_DESCRIPTOR* interface = nullptr;

    for (auto it = begin(); it != validEnd; ++it) {
        StartLine(text, form, it - begin());
        const auto* bytes = reinterpret_cast<const uint8_t*>(it.Position());
        std::string hex;
        if (comment) {
            ZelHelper::BytesToCode(hex, bytes, it->bLength, false);
            hex += ',';
        } else {
            ZelHelper::BytesToString(hex, bytes, it->bLength, false);
        }
        text += hex;
        if (it.HasField(1) && it->bDescriptorType == usb_desc_type::Interface)
            interface = reinterpret_cast<ZEL_USB_INTERFACE_DESCRIPTOR*>(it.Position());
        const std::string label = CUsbHelper::GenerateDescriptorLabel(*it, interface, ZEL_USB_SPEED_UNKNOWN);
        if (!label.empty())
            text += form.labelSeparator + label;
    }

    if (validEnd != end()) {
        StartLine(text, form, validEnd - begin());
        std::string hex;
        ZelHelper::BytesToString(hex, reinterpret_cast<const uint8_t*>(validEnd.Position()), validEnd.Remaining(),
                                 false);
        text += hex + " (incomplete)";
    }
    return result;
}
