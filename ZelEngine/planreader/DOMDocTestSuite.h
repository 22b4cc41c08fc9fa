#pragma once
// One test-suite file, validated against "DadUvuvIuiteSchema.xsd" and read for what the rest of
// the system needs before a node is built. ShouldLoad pre-selects candidate files by their root
// attributes, the product label and the current filter.

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "conformkit/xml/DOMDoc.h"
#include "planreader/Variable.h"

enum ETestSuiteAccessType : std::uint32_t {
    eTestSuiteExcluded = 0,
    eTestSuiteOutsideFilter = 2,
    eTestSuiteIncluded = 6,
    eTestSuiteHiddenByFilter = 10,
};

class CDOMDocTestSuite : public CDOMDoc
{
public:
    explicit CDOMDocTestSuite(const QString& file);
    ~CDOMDocTestSuite() override;

    bool ParseDoc() override;
    void Reset() override;

    static QString GetSchemaName();
    QString ToolTip() const { return m_ToolTip; }
    QString LibraryLoadErrorMsg() const { return m_LibraryLoadError; }
    QString Library() const { return m_Library; }
    QString SuiteName() const { return m_SuiteName; }
    const CVariableList& Variables() const { return m_Variables; }
    // What reading the suite warned of, for the run's report: the suite is read before it exists.
    const std::vector<std::string>& ReadWarnings() const { return m_ReadWarnings; }

    void MakeVariableList(const pugi::xml_node& node);
    QString MakeDisplayString(const pugi::xml_node& element) const;
    QString MakeDisplayString(const QString& name, const std::map<QString, QString>& attributes) const;

    static ETestSuiteAccessType ShouldLoad(const QString& file);

    QString m_Library;
    QString m_SuiteName;
    QString m_LibraryLoadError;
    QString m_ToolTip;
    bool m_HasTestFunction = false;
    CVariableList m_Variables;

private:
    // A function whose "type" is set but is no type the engine knows is warned of, with its file and
    // line: it stays a plain function without a verdict of its own, whose failures still fail the suite.
    void WarnOfUnknownTypes(const pugi::xml_node& root);

    std::vector<std::string> m_ReadWarnings;
};
