#include "groundwork/UtfConvert.h"

#include "groundwork/QtText.h"

custom_unique_ptr<std::u16string> Utf8ToUtf16(const sv_wrapper& text)
{
    return make_custom_unique<std::u16string>(ToQString(text).toStdU16String());
}

custom_unique_ptr<std::string> Utf16ToUtf8(u16sv_wrapper text)
{
    const QString decoded = text.data() != nullptr
                                ? QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
                                : QString();
    return make_custom_unique<std::string>(decoded.toStdString());
}

custom_unique_ptr<std::string> StdWStrToUtf8(wsv_wrapper text)
{
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters are taken as 32-bit code points");
    const QString decoded =
        text.data() != nullptr
            ? QString::fromUcs4(reinterpret_cast<const char32_t*>(text.data()), static_cast<qsizetype>(text.size()))
            : QString();
    return make_custom_unique<std::string>(decoded.toStdString());
}
