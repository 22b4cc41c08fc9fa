#include "planreader/DOMDocTestSuite.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include <QStringList>
#include <xercesc/util/OutOfMemoryException.hpp>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/state/CustomConfiguration.h"
#include "conformkit/log/Logger.h"
#include "conformkit/xml/DOMParser.h"
#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "internal/SuiteShape.h"

namespace
{

constexpr const char* kSchemaFile = "DadUvuvIuiteSchema.xsd";
constexpr const char* kNamespaceUri = "http://www.norvane.com/DadUvuvIuiteSchema.xsd";

CDOMParser& SharedParser()
{
    if (CAppState::Planreader() == nullptr) {
        auto parser = std::make_unique<CDOMParser>(std::string(kSchemaFile));
        CAppState::Planreader(parser.release());
    }
    return *CAppState::Planreader();
}

// The text of a node: an element's own value, else its first text or CDATA child.
QString NodeText(const pugi::xpath_node& node)
{
    return node.node() ? QString::fromUtf8(node.node().child_value()) : QString();
}

// Parts between ";" with empty ones dropped, no trimming; whether one equals the text ignoring case.
bool ListHas(const QString& list, const QString& text)
{
    for (const QString& part : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (part.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool StartsTrue(const char* text)
{
    switch (*text) {
    case '1':
    case 't':
    case 'T':
    case 'y':
    case 'Y': return true;
    default: return false;
    }
}

constexpr std::string_view kTestType = "PassFailTest";

} // namespace

void CDOMDocTestSuite::WarnOfUnknownTypes(const pugi::xml_node& root)
{
    m_ReadWarnings.clear();
    for (const pugi::xpath_node& found : RunQuery(root, ".//x:Function")) {
        const pugi::xml_node function = found.node();
        const std::string_view type = function.attribute("type").value();
        if (type.empty() || type == kTestType)
            continue;
        const pugi::xml_attribute label = function.attribute("label");
        const char* test = label && *label.value() != '\0' ? label.value() : function.attribute("name").value();
        m_ReadWarnings.push_back(FilePath().toStdString() + "(" + std::to_string(Place(function).line) +
                                 "): the test \"" + test + "\" has the type \"" + std::string(type) +
                                 "\", which is not \"" + std::string(kTestType) +
                                 "\": it runs as a plain function, which gets no verdict of its own, but its "
                                 "failures count toward the suite's result.");
    }
    if (!CAppState::AppStateSet() || CAppState::Log() == nullptr)
        return;
    for (const std::string& warning : m_ReadWarnings)
        CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_WARNING) | LOG_TYPE_NOT_COUNTED,
                                ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_WARNING),
                                *ZelLogger::GetDefaultFormat(TEST_STATUS_WARNING), "%s", warning);
}

CDOMDocTestSuite::CDOMDocTestSuite(const QString& file) : CDOMDoc(SharedParser(), kNamespaceUri, file) {}

CDOMDocTestSuite::~CDOMDocTestSuite() = default;

QString CDOMDocTestSuite::GetSchemaName()
{
    return QString::fromLatin1(kSchemaFile);
}

bool CDOMDocTestSuite::ParseDoc()
{
    try {
        if (!CDOMDoc::ParseDoc())
            return false;
        SetParsed(false);
        const pugi::xml_node root = GetRootElement();
        if (!root)
            DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "The test suite has no root element.");
        // Before anything walks the tree: a suite the engine cannot build or run is refused here.
        if (const auto problem = CheckSuiteShape(root, FilePath().toStdString(), NamespaceUri().toStdString())) {
            RecordParseFailure(problem->message.c_str(), problem->where);
            Reset();
            return false;
        }
        // Said before the first test runs: a misspelt type would drop the test from the counts.
        WarnOfUnknownTypes(root);
        m_Library = GetAttribute(root, "library");
        if (m_Library.isEmpty())
            m_Library = GetAttribute(root, "dll");
        m_SuiteName = GetAttribute(root, "name");
        pugi::xpath_node_set set = RunQuery(root, "x:LibraryLoadError");
        if (set.empty())
            set = RunQuery(root, "x:DllLoadError");
        if (!set.empty())
            m_LibraryLoadError = NodeText(set.first());
        set = RunQuery(root, "x:Tooltip");
        if (!set.empty())
            m_ToolTip = NodeText(set.first());
        set = RunQuery(root, "x:Variables");
        MakeVariableList(!set.empty() ? set.first().node() : pugi::xml_node());
        for (const pugi::xpath_node& group : RunQuery(root, "x:Group")) {
            for (const pugi::xpath_node& function : RunQuery(group.node(), ".//x:Function")) {
                if (std::string_view(function.node().attribute("type").value()) == kTestType) {
                    m_HasTestFunction = true;
                    break;
                }
            }
            if (m_HasTestFunction)
                break;
        }
        SetParsed(true);
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        throw;
    } catch (const std::exception& e) {
        // Kept with the document's errors so that the suite's state can show why.
        RecordParseFailure(e.what());
        Reset();
        return false;
    }
}

void CDOMDocTestSuite::Reset()
{
    m_Library.clear();
    m_SuiteName.clear();
    m_ToolTip.clear();
    m_LibraryLoadError.clear();
    m_ReadWarnings.clear();
    CDOMDoc::Reset();
}

void CDOMDocTestSuite::MakeVariableList(const pugi::xml_node& node)
{
    m_Variables.AddDeclarations(node, "MakeVariableList");
}

QString CDOMDocTestSuite::MakeDisplayString(const pugi::xml_node& element) const
{
    return MakeDisplayString(element ? QString::fromUtf8(element.name()) : QString(), GetAllAttributes(element));
}

QString CDOMDocTestSuite::MakeDisplayString(const QString& name, const std::map<QString, QString>& attributes) const
{
    QString text = name;
    if (const auto label = attributes.find(QStringLiteral("label")); label != attributes.end())
        text = label->second;
    else if (const auto named = attributes.find(QStringLiteral("name")); named != attributes.end())
        text = named->second;
    return text.isEmpty() ? QStringLiteral("<<Unknown element>>") : text;
}

ETestSuiteAccessType CDOMDocTestSuite::ShouldLoad(const QString& file)
{
    pugi::xml_document tree;
    tree.load_file(file.toUtf8().constData());
    const pugi::xml_node root = tree.document_element();
    if (!root)
        return eTestSuiteExcluded;

    CSafeString label;
    CAppState::AppSettings()->GetAppSetting("TestScriptLabel", label, ScopeUserApplication);
    if (label.empty())
        return eTestSuiteIncluded;
    if (StartsTrue(root.attribute("alwaysload").value()) && root.attribute("alwaysload"))
        return eTestSuiteIncluded;
    const QString products = QString::fromUtf8(root.attribute("products").value());
    if (products.isEmpty() || !ListHas(products, ToQText(label)))
        return eTestSuiteExcluded;

    const ZelCustomConfiguration* configuration = CAppState::CustomConfiguration();
    if (configuration == nullptr || configuration->TestSuiteFilters().Empty())
        return eTestSuiteIncluded;
    const int index = CAppState::CurrentFilter();
    const CFilter* filter =
        index >= 0 ? configuration->TestSuiteFilters().Filter(static_cast<std::size_t>(index)) : nullptr;
    if (filter == nullptr || filter->Unrestricted())
        return eTestSuiteIncluded;
    const QString configurations = QString::fromUtf8(root.attribute("configurations").value());
    for (const CSafeString& category : filter->Categories())
        if (ListHas(configurations, ToQText(category)))
            return eTestSuiteIncluded;
    return filter->HideUnfiltered() ? eTestSuiteHiddenByFilter : eTestSuiteOutsideFilter;
}
