#pragma once
// One suite file known to a front end: its path and name, how the filter classified it, its
// parsed document and the root node the front end built from it.

#include <QObject>
#include <QString>

#include <memory>

#include "planreader/DOMDocTestSuite.h"

class CTestSuiteNode;

class TestSuiteState
{
public:
    TestSuiteState(const QString& path, ETestSuiteAccessType access);
    ~TestSuiteState();
    TestSuiteState(const TestSuiteState&) = delete;
    TestSuiteState& operator=(const TestSuiteState&) = delete;

    void Initialize();
    TestSuiteState& Reload();
    void Reset();
    QString TestName() const { return m_TestName; }
    const QString& Path() const { return m_Path; }
    CDOMDocTestSuite* Document() const { return m_Document.get(); }
    void TestSuiteNode(CTestSuiteNode* root) { m_TestSuiteNode = root; }
    CTestSuiteNode* TestSuiteNode() const { return m_TestSuiteNode; }
    bool RunTestSuite(bool stopOnFail);
    bool HasTestFunction() const { return m_Document != nullptr && m_Document->m_HasTestFunction; }
    void OutputDocumentStatus();
    QObject* Activate(QObject* object);

    QString m_Path;
    QString m_TestName;
    std::unique_ptr<CDOMDocTestSuite> m_Document;
    bool m_Valid = false;
    bool m_Parsed = false;
    bool m_Listed;
    bool m_Initialized = false;
    bool m_Runnable;

private:
    CTestSuiteNode* m_TestSuiteNode = nullptr;
};
