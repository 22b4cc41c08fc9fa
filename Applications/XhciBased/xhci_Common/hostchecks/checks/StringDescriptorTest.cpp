#include "hostchecks/checks/StringDescriptorTest.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "groundwork/UtfConvert.h"
#include "hostchecks/checks/DeviceChecks.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/helper/XhciHelper.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr RETURN_CODE kRequiredStringMissing = 0x80008009u;
constexpr std::uint16_t kRequestLength = 255;
constexpr std::size_t kHeaderLength = 2;

// A read's result: its status, or 0x8000400B when fewer bytes came than bLength says.
RETURN_CODE ReadString(ZEL_USB_STRING_DESCRIPTOR& descriptor, std::uint8_t index, std::uint16_t languageId)
{
    std::memset(&descriptor, 0, sizeof(descriptor));
    const RETURN_CODE result =
        ZelCommon_GetStringDescriptor(&descriptor, kRequestLength, index, languageId, XhciHelper()->GetDevice());
    if (ReturnCodeFailed(result))
        return result;
    if ((result & RETURN_CODE_WARNING) == 0 && result < descriptor.bLength)
        return RETURN_CODE_SHORT_READ;
    return result;
}

// The UTF-16 text after the header up to the first zero unit: the buffer was
// cleared before the read, so it ends after the bytes received at the latest.
std::string Text(const ZEL_USB_STRING_DESCRIPTOR& descriptor)
{
    std::u16string text;
    for (std::size_t i = 0; i < std::size(descriptor.bString) && descriptor.bString[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(descriptor.bString[i]));
    const auto converted = Utf16ToUtf8(u16sv_wrapper(text.data(), text.size()));
    return converted ? *converted : std::string();
}

} // namespace

RETURN_CODE ZelDevice_TestStringDescriptor(std::uint8_t index, basic_sv_wrapper<char> name, bool required)
{
    CXhciHelper& helper = *XhciHelper();
    const std::string label = name.is_valid() && !name.empty() ? " " + name.str() + " " : " ";
    Log().Info("Checking%sString Descriptor: index = 0x%02X.", label.c_str(), index);
    if (index == 0) {
        if (!required) {
            Log().Info("The device omits this%s%s string descriptor.", "", "");
            return 0;
        }
        Log().Error("The device omits this%s%s string descriptor.", " ", "required");
        return kRequiredStringMissing;
    }

    ZEL_USB_STRING_DESCRIPTOR zero{};
    const RETURN_CODE zeroRead = ReadString(zero, 0, 0);
    if (ReturnCodeFailed(zeroRead)) {
        Log().Error("Get string descriptor with Index : 0x00 failed\n");
        helper.LogAssertUsb3Ch9(USB3_9_4_3_5);
        return zeroRead;
    }
    if (zero.bLength < kHeaderLength || zero.bLength % 2 != 0) {
        Log().Fail("Invalid string descriptor length : 0x%02X\n", zero.bLength);
        return RETURN_CODE_UNEXPECTED_DATA;
    }
    if (zero.bLength == kHeaderLength) {
        Log().Error("Device did not return any LANGID codes\n");
        helper.LogAssertUsb3Ch9(USB3_9_6_9_7);
        return RETURN_CODE_UNEXPECTED_DATA;
    }
    if (zero.bDescriptorType != usb_desc_type::String) {
        Log().Error("Invalid string descriptor type : 0x%02X", zero.bDescriptorType);
        helper.LogAssertUsb3Ch9(USB3_9_6_9_6);
        return RETURN_CODE_UNEXPECTED_DATA;
    }
    const std::vector<std::uint16_t> languages(zero.bString, zero.bString + (zero.bLength / 2 - 1));

    RETURN_CODE result = 0;
    for (const std::uint16_t language : languages) {
        char description[kLanguageIdTextSize] = {};
        const RETURN_CODE known = ZelDevice_GetLanguageIDDescription(language, description);
        if (ReturnCodeFailed(known) || (known & RETURN_CODE_WARNING) != 0)
            Log().Warning("Unrecognized Language ID: 0x%04X", language);

        ZEL_USB_STRING_DESCRIPTOR string{};
        const RETURN_CODE read = ReadString(string, index, language);
        if (ReturnCodeFailed(read)) {
            Log().Error("Get string descriptor with LANGID : 0x%04X failed.", language);
            helper.LogAssertUsb3Ch9(USB3_9_4_3_5);
            result = read;
        } else if (string.bLength < kHeaderLength) {
            Log().Error("Get string descriptor with LANGID : 0x%04X returned invalid string descriptor length : 0x%02X.",
                        language, string.bLength);
            helper.LogAssertUsb3Ch9(USB3_9_6_9_4);
            result = RETURN_CODE_UNEXPECTED_DATA;
        } else if (string.bLength == kHeaderLength) {
            Log().Error("Get string descriptor with LANGID : 0x%04X returned invalid string descriptor length : 0x02, "
                        "meaning it returned no string.",
                        language);
            helper.LogAssertUsb3Ch9(USB3_9_6_9_4);
            result = RETURN_CODE_UNEXPECTED_DATA;
        } else if (string.bDescriptorType != usb_desc_type::String) {
            Log().Error("Get string descriptor with LANGID : 0x%04X returned invalid string descriptor type : 0x%02X.",
                        language, string.bDescriptorType);
            helper.LogAssertUsb3Ch9(USB3_9_6_9_6);
            result = RETURN_CODE_UNEXPECTED_DATA;
        } else {
            Log().Info("String Descriptor : \"%s\". (%s)", Text(string).c_str(), description);
        }
    }
    return result;
}
