#include "conformkit/xml/XPathBuilders.h"

#include "groundwork/FormattedString.h"
#include "xml/internal/XmlCoreAccess.h"

#include <string>
#include <string_view>

CSafeString XPathIndex(const basic_sv_wrapper<char>& name, unsigned long position)
{
    const CSafeString step(name);
    return CSafeString(CFormattedString("%s[%llu]", step.get(), static_cast<unsigned long long>(position)));
}

CSafeString XPathCondition(const basic_sv_wrapper<char>& name, const basic_sv_wrapper<char>& condition)
{
    const CSafeString step(name);
    const CSafeString predicate(condition);
    return CSafeString(CFormattedString("%s[%s]", step.get(), predicate.get()));
}

CSafeString MakeXPath(const std::vector<basic_sv_wrapper<char>>& parts)
{
    std::string path;
    for (const basic_sv_wrapper<char>& part : parts)
    {
        const std::string_view text(part.data(), part.size());
        if (text.empty())
            continue;
        const bool joinDirectly = path.empty() || text == "//" || path == "/" || path.ends_with("//");
        if (!joinDirectly)
            path += '/';
        path += text;
    }
    XmlCore::Info(XmlCore::Level::Detailed, "XPath value: %s", path.c_str());
    return CSafeString(path.c_str());
}
