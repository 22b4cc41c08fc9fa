#pragma once
// An XML file read through its schema-validating parser first and, only when it
// passed, into a pugixml tree on which the root element, attributes and XPath
// queries work. Test-suite and VIF documents derive from it.

#include "conformkit/xml/DOMError.h"
#include "groundwork/TextPlace.h"

#include <QString>
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CDOMParser;

class CDOMDoc
{
public:
    // How deep the elements of a file may nest, the root element being the first level: far
    // deeper than a suite's tree may go, so that a suite is refused by its own limit first.
    static constexpr std::uint64_t kMaxNesting = 10000;

    // Validates and loads the file; throws when it cannot be opened.
    CDOMDoc(CDOMParser& parser, const QString& namespaceUri, const QString& file);
    virtual ~CDOMDoc();
    CDOMDoc(const CDOMDoc&) = delete;
    CDOMDoc& operator=(const CDOMDoc&) = delete;

    virtual bool ParseDoc();
    virtual void Reset();

    void SetLoaded(bool loaded);
    void SetParsed(bool parsed);
    void SetReset(bool reset);
    bool IsLoaded() const { return m_Loaded; }
    bool IsParsed() const { return m_Parsed; }
    bool IsReset() const { return m_Reset; }

    bool Validate(const QString& file);
    void LoadDoc();

    pugi::xml_node GetRootElement() const;
    pugi::xpath_node_set RunQuery(const pugi::xml_node& context, const QString& query) const;
    pugi::xpath_node_set RunQuery(const QString& query) const;

    static QString GetAttribute(const pugi::xml_node& node, const char* name);
    static QString GetAttribute(const pugi::xml_attribute& attribute);
    static bool GetBoolAttribute(const pugi::xml_node& node, const char* name);
    static bool GetBoolAttribute(const pugi::xml_attribute& attribute);
    static QString GetNodeName(const pugi::xml_node& node);
    static QString GetNodeName(const pugi::xml_attribute& attribute);
    static bool ConfirmElementName(const pugi::xml_node& node, const QString& name);
    static std::map<QString, QString> GetAllAttributes(const pugi::xml_node& node);

    void Error(const CDOMError& error);
    const CDOMError& Error(std::size_t index) const;
    std::size_t ErrorCount() const { return m_Errors.size(); }
    bool HasErrors() const { return ErrorCount() != 0; }
    void GetParseErrors();
    // Keeps the text of a failure that stopped a derived document's reading, as a
    // fatal entry of the error list, so that it can be shown with the others.
    void RecordParseFailure(const char* text);
    // The same for a failure found at an element of the tree, with its line and column.
    void RecordParseFailure(const char* text, const pugi::xml_node& where);
    // The line and column of a node of the tree in the file; 0, 0 when unknown.
    STextPlace Place(const pugi::xml_node& where) const;

    // The name joined to the application's initial working directory.
    static QString MakeFullSchemaPath(const QString& schemaFile);

    const QString& FilePath() const { return m_FilePath; }
    const QString& DocumentName() const { return m_DocumentName; }
    const QString& NamespaceUri() const { return m_NamespaceUri; }

private:
    bool LoadTree();

    pugi::xml_document m_Tree;
    bool m_Loaded = false;
    bool m_Parsed = false;
    bool m_Reset = true;
    QString m_FilePath;
    QString m_DocumentName;
    QString m_NamespaceUri;
    CDOMParser& m_Parser;
    std::vector<CDOMError> m_Errors;
};

// Child nodes of every kind: elements, text and CDATA.
std::size_t ChildCount(const pugi::xml_node& node);
