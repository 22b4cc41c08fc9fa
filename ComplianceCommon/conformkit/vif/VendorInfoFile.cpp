#include "conformkit/vif/VendorInfoFile.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/xml/DOMError.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "vif/internal/VIFImpl.h"
#include "conformkit/xml/XPathBuilders.h"
#include "xml/internal/XmlCoreAccess.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

std::string ToString(const basic_sv_wrapper<char>& text)
{
    return text.size() == 0 ? std::string() : std::string(text.data(), text.size());
}

// Every field element of the whole file, whatever the context node.
const CSafeString& DefaultFieldSelector()
{
    static const CSafeString selector = [] {
        const CSafeString anyField = XPathCondition("*", CVIFImpl::kFieldPredicate);
        return MakeXPath({"//", anyField});
    }();
    return selector;
}

} // namespace

CVIFImpl::CVIFImpl(const basic_sv_wrapper<char>& path)
    : m_Path(ToString(path)), m_Document(m_Path.c_str())
{
}

pugi::xpath_node_set CVIFImpl::GetFields(const basic_sv_wrapper<char>& selector,
                                         const pugi::xml_node& context) const
{
    const CSafeString& fallback = DefaultFieldSelector();
    std::string inUse = ToString(selector);
    if (inUse.empty())
    {
        XmlCore::Info(XmlCore::Level::Diagnostic, "Default XPATH selector for fields (selects all fields in VIF):\n    %s",
                   fallback.get());
        inUse = fallback.get();
    }
    XmlCore::Info(XmlCore::Level::Verbose, "XPATH selector: %s", inUse.c_str());
    const pugi::xpath_query query(inUse.c_str());
    pugi::xpath_node_set nodes = query.evaluate_node_set(context);
    XmlCore::Info(XmlCore::Level::Verbose, "%zu node%s selected.", nodes.size(), nodes.size() == 1 ? "" : "s");
    return nodes;
}

pugi::xml_node CVIFImpl::GetNode(const basic_sv_wrapper<char>& selector, const pugi::xml_node& context) const
{
    std::string inUse = ToString(selector);
    if (inUse.empty())
        inUse = DefaultFieldSelector().get();
    if (inUse.front() != '/' && !context)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error: current node is NULL (XPath: \"%s\"",
                                     inUse.c_str());
    const pugi::xpath_query query(inUse.c_str());
    return query.evaluate_node_set(context).first().node();
}

CVendorInfoFile::CVendorInfoFile(const basic_sv_wrapper<char>& path)
    : m_Impl(std::make_unique<CVIFImpl>(path))
{
    const CDOMDocVIF& document = m_Impl->Document();
    const std::size_t count = document.ErrorCount();
    if (count == 0) {
        // Said when the file is read, once for each field: every test that reads it would say it again.
        if (CAppState::AppStateSet() && CAppState::Log() != nullptr)
            for (const std::string& warning : ValueWarnings())
                CAppState::Log()->Warning("%s", warning);
        return;
    }

    const std::string pathText = ToString(path);
    CSafeString message(CFormattedString("Invalid VIF file '%s'\n    %llu error%s found.", pathText.c_str(),
                                         static_cast<unsigned long long>(count), count == 1 ? "" : "s"));
    for (std::size_t index = 0; index < count; ++index)
    {
        const CDOMError& error = document.Error(index);
        message += CSafeString(CFormattedString("\n    %s (line %llu, column %llu)", error.Message().get(),
                                                static_cast<unsigned long long>(error.Line()),
                                                static_cast<unsigned long long>(error.Column())));
    }
    m_Impl.reset();
    DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "%s", message.get());
}

CVendorInfoFile::~CVendorInfoFile() = default;

CSafeString CVendorInfoFile::FilePath() const
{
    return CSafeString(m_Impl->Path().c_str());
}

std::vector<std::string> CVendorInfoFile::ValueWarnings() const
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string> warnings;
    // Every field, without the look-up's log lines: this is no look-up of a test's.
    const pugi::xpath_query query(DefaultFieldSelector().get());
    for (const pugi::xpath_node& found : query.evaluate_node_set(m_Impl->Root())) {
        const pugi::xml_node field = found.node();
        const pugi::xml_attribute value = field.attribute("value");
        if (!value || CVIFField::IsWrittenAsNumber(value.value()))
            continue;
        const std::string text = value.value();
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
        const std::string_view name = field.name();
        const std::string_view local = name.substr(name.find(':') == std::string_view::npos ? 0 : name.find(':') + 1);
        warnings.push_back(m_Impl->Path().string() + "(" + std::to_string(m_Impl->Document().Place(field).line) +
                           "): the field " + std::string(local) + " has the value \"" + text + "\", which is " +
                           (digits ? "beyond 64 bits" : "not a number") + ": it is read as " +
                           std::to_string(CVIFField::InitNumericValue(text, true)));
    }
    return warnings;
}

unsigned int CVendorInfoFile::VIFVersion() const
{
    const CSafeString path = MakeXPath({"/", "vif:VIF", "vif:VIF_Specification"});
    const std::string text = m_Impl->GetNode(path, m_Impl->Root()).text().get();
    if (text.empty())
        return 0;
    const std::size_t dot = text.find('.');
    const std::string major = text.substr(0, dot);
    const std::string minor = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    const auto number = [](const std::string& part) -> unsigned long {
        return part.empty() ? 0UL : std::stoul(part);
    };
    return static_cast<unsigned int>(((number(major) & 0xFFFFUL) << 16) | (number(minor) & 0xFFFFUL));
}

CSafeString CVendorInfoFile::VIFVersionString(unsigned int version)
{
    return CSafeString(CFormattedString("%u.%u", version >> 16, version & 0xFFFFU));
}

CSafeString CVendorInfoFile::AppSupportedVIFVersionString()
{
    return VIFVersionString(kSupportedVIFVersion);
}
