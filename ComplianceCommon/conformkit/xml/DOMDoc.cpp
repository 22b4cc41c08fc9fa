#include "conformkit/xml/DOMDoc.h"

#include "conformkit/xml/DOMParser.h"
#include "xml/internal/FileText.h"
#include "xml/internal/XmlCoreAccess.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UnreadableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text != nullptr ? text : "");
}

// The file's base name without its last extension.
QString StemOf(const QString& file)
{
    const QByteArray utf8 = file.toUtf8();
    return QString::fromUtf8(std::filesystem::path(utf8.constData()).stem().string().c_str());
}

constexpr std::int32_t kFatalError = 3;

constexpr const char* kDoctypeRefused =
    "The file has a document type declaration (<!DOCTYPE ...>), which suites and VIF files may not have: "
    "remove it. Such a file would be validated with its entities expanded but read without them.";

CSafeString NestedTooDeepText()
{
    const std::string limit = std::to_string(CDOMDoc::kMaxNesting);
    return CSafeString("This element is nested deeper than " + limit + " levels: suites and VIF files may nest their "
                       "elements at most " + limit + " levels deep.");
}

bool IsTruthText(const char* text)
{
    return text != nullptr && *text != '\0' && std::strchr("1tTyY", *text) != nullptr;
}

} // namespace

CDOMDoc::CDOMDoc(CDOMParser& parser, const QString& namespaceUri, const QString& file)
    : m_FilePath(file), m_DocumentName(StemOf(file)), m_NamespaceUri(namespaceUri), m_Parser(parser)
{
    SetReset(true);
    if (!Validate(file))
        return;
    if (LoadTree())
        SetLoaded(true);
    else
        CDOMDoc::Reset();
}

CDOMDoc::~CDOMDoc() = default;

bool CDOMDoc::ParseDoc()
{
    SetParsed(m_Loaded);
    return m_Parsed;
}

void CDOMDoc::Reset()
{
    m_Tree.reset();
    SetReset(true);
}

void CDOMDoc::SetLoaded(bool loaded)
{
    m_Loaded = loaded;
    m_Parsed = false;
    if (loaded)
        m_Reset = false;
}

void CDOMDoc::SetParsed(bool parsed)
{
    m_Parsed = parsed && m_Loaded;
    if (m_Parsed)
        m_Reset = false;
}

void CDOMDoc::SetReset(bool reset)
{
    m_Reset = reset;
    m_Loaded = false;
    m_Parsed = false;
}

bool CDOMDoc::Validate(const QString& file)
{
    if (file.isEmpty())
        DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "Couldn't open document file: %s.", "<null>");
    const QByteArray localName = QFile::encodeName(file);
    std::ifstream stream(localName.constData(), std::ios::in | std::ios::binary);
    if (!stream.is_open())
        DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "Couldn't open document file: %s. The file %s",
                                    localName.constData(), UnreadableFileReason(localName.constData()).c_str());

    // An absolute local path, so that no name is ever taken for a URL to fetch.
    const QByteArray absoluteName = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    const std::string characters = XmlFileCharacters(stream);
    if (const std::optional<SFilePlace> doctype = FindDocumentTypeDeclaration(characters)) {
        Error(CDOMError(kFatalError, CSafeString(kDoctypeRefused), CSafeString(absoluteName.constData()), doctype->line,
                        doctype->column));
        return false;
    }
    // Before the parser, whose errors at every level of a deep file take a time that grows with
    // the square of its depth.
    if (const std::optional<SFilePlace> deep = FindElementNestedDeeperThan(characters, kMaxNesting)) {
        Error(CDOMError(kFatalError, NestedTooDeepText(), CSafeString(absoluteName.constData()), deep->line,
                        deep->column));
        return false;
    }
    const bool valid = m_Parser.Parse(absoluteName.constData()) != nullptr;
    GetParseErrors();
    return valid;
}

bool CDOMDoc::LoadTree()
{
    m_Tree.reset();
    const QByteArray utf8 = m_FilePath.toUtf8();
    return m_Tree.load_file(utf8.constData(), pugi::parse_default, pugi::encoding_auto).status == pugi::status_ok;
}

void CDOMDoc::LoadDoc()
{
    SetLoaded(false);
    Reset();
    if (!Validate(m_FilePath))
        return;
    if (LoadTree())
        SetLoaded(true);
    else
        Reset();
}

pugi::xml_node CDOMDoc::GetRootElement() const
{
    for (pugi::xml_node child : m_Tree.children())
    {
        if (child.type() == pugi::node_element)
            return child;
    }
    DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "Couldn't get Root Element.");
}

pugi::xpath_node_set CDOMDoc::RunQuery(const pugi::xml_node& context, const QString& query) const
{
    const QByteArray utf8 = query.toUtf8();
    const pugi::xpath_query compiled(utf8.constData());
    return compiled.evaluate_node_set(context ? context : static_cast<pugi::xml_node>(m_Tree));
}

pugi::xpath_node_set CDOMDoc::RunQuery(const QString& query) const
{
    return RunQuery(pugi::xml_node(), query);
}

QString CDOMDoc::GetAttribute(const pugi::xml_node& node, const char* name)
{
    return GetAttribute(node.attribute(name));
}

QString CDOMDoc::GetAttribute(const pugi::xml_attribute& attribute)
{
    return FromUtf8(attribute.value());
}

bool CDOMDoc::GetBoolAttribute(const pugi::xml_node& node, const char* name)
{
    return GetBoolAttribute(node.attribute(name));
}

bool CDOMDoc::GetBoolAttribute(const pugi::xml_attribute& attribute)
{
    return attribute && IsTruthText(attribute.value());
}

QString CDOMDoc::GetNodeName(const pugi::xml_node& node)
{
    return FromUtf8(node.name());
}

QString CDOMDoc::GetNodeName(const pugi::xml_attribute& attribute)
{
    return FromUtf8(attribute.name());
}

bool CDOMDoc::ConfirmElementName(const pugi::xml_node& node, const QString& name)
{
    return GetNodeName(node) == name;
}

std::map<QString, QString> CDOMDoc::GetAllAttributes(const pugi::xml_node& node)
{
    std::map<QString, QString> attributes;
    for (const pugi::xml_attribute& attribute : node.attributes())
        attributes[GetNodeName(attribute)] = GetAttribute(attribute);
    return attributes;
}

void CDOMDoc::Error(const CDOMError& error)
{
    m_Errors.push_back(error);
}

const CDOMError& CDOMDoc::Error(std::size_t index) const
{
    return ErrorAt(m_Errors, index);
}

void CDOMDoc::GetParseErrors()
{
    for (std::size_t index = 0; index < m_Parser.ErrorCount(); ++index)
        Error(m_Parser.Error(index));
}

void CDOMDoc::RecordParseFailure(const char* text)
{
    Error(CDOMError(kFatalError, CSafeString(text), CSafeString(m_FilePath.toUtf8().constData()), 0, 0));
}

void CDOMDoc::RecordParseFailure(const char* text, const pugi::xml_node& where)
{
    const SFilePlace place = Place(where);
    Error(CDOMError(kFatalError, CSafeString(text), CSafeString(m_FilePath.toUtf8().constData()), place.line,
                    place.column));
}

STextPlace CDOMDoc::Place(const pugi::xml_node& where) const
{
    const std::ptrdiff_t offset = where.offset_debug();
    std::ifstream file(QFile::encodeName(m_FilePath).constData(), std::ios::binary);
    return offset >= 0 && file ? PlaceInFile(file, static_cast<std::uint64_t>(offset)) : SFilePlace{0, 0};
}

QString CDOMDoc::MakeFullSchemaPath(const QString& schemaFile)
{
    const QByteArray directory = XmlCore::InitialWorkingDirectory().toUtf8();
    const QByteArray name = schemaFile.toUtf8();
    const std::filesystem::path full = std::filesystem::path(directory.constData()) / name.constData();
    return QString::fromUtf8(full.native().c_str());
}

std::size_t ChildCount(const pugi::xml_node& node)
{
    std::size_t count = 0;
    for (auto it = node.begin(); it != node.end(); ++it)
        ++count;
    return count;
}
