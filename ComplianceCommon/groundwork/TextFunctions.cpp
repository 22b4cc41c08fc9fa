#include "groundwork/TextFunctions.h"

#include "groundwork/QtText.h"

#include <QStringList>

#include <cctype>

namespace {

CSafeString MapBytes(const sv_wrapper& text, int (*map)(int))
{
    CSafeString result(text);
    for (char& ch : result)
        ch = static_cast<char>(map(static_cast<unsigned char>(ch)));
    return result;
}

bool HasOverride(const sv_wrapper& override_text)
{
    return override_text.is_valid() && !override_text.empty();
}

} // namespace

std::vector<CSafeString> StringSplit(const sv_wrapper& text, const sv_wrapper& separator)
{
    const QStringList parts = ToQString(text).split(ToQString(separator), Qt::KeepEmptyParts, Qt::CaseSensitive);
    std::vector<CSafeString> result;
    result.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts)
        result.push_back(ToSafeString(part));
    return result;
}

CSafeString StringJoin(const std::vector<CSafeString>& items, const sv_wrapper& separator)
{
    QStringList decoded;
    decoded.reserve(static_cast<qsizetype>(items.size()));
    for (const CSafeString& item : items)
        decoded.append(QString::fromUtf8(item.get()));
    return ToSafeString(decoded.join(ToQString(separator)));
}

CSafeString ToUpper(const sv_wrapper& text)
{
    return MapBytes(text, &::toupper);
}

CSafeString ToLower(const sv_wrapper& text)
{
    return MapBytes(text, &::tolower);
}

CSafeString PluralNoun(std::uint64_t count, const sv_wrapper& word, const sv_wrapper& override_text)
{
    if (HasOverride(override_text))
        return CSafeString(override_text);
    CSafeString result(word);
    if (count != 1)
        result += 's';
    return result;
}

CSafeString PluralVerb(std::uint64_t count, const sv_wrapper& word, const sv_wrapper& override_text)
{
    if (HasOverride(override_text))
        return CSafeString(override_text);
    CSafeString result(word);
    if (count == 1)
        result += 's';
    return result;
}
