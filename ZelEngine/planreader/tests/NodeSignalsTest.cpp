/*
 * Pins down the Qt meta-object data of CNode and CTestSuiteNode: class names, signal and slot
 * signatures, and the inheritance link. The expected tables are compared with what the
 * meta-objects report at run time, so renaming, reordering or retyping a signal or slot fails the
 * test.
 */
#include <gtest/gtest.h>

#include <QMetaMethod>

#include <string>
#include <vector>

#include "planreader/TestSuiteNode.h"

namespace
{

struct SMetaCase {
    const QMetaObject* meta;
    const char* className;
    std::vector<std::pair<QMetaMethod::MethodType, const char*>> methods;
};

std::vector<std::pair<QMetaMethod::MethodType, std::string>> OwnMethods(const QMetaObject& meta)
{
    std::vector<std::pair<QMetaMethod::MethodType, std::string>> methods;
    // Starting at methodOffset() skips inherited methods, so TestSuiteRunStateChanged is listed
    // for CTestSuiteNode because that class declares it again.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods.emplace_back(meta.method(i).methodType(), meta.method(i).methodSignature().toStdString());
    return methods;
}

TEST(NodeSignals, ClassNamesAndMethodsInDeclarationOrder)
{
    const SMetaCase cases[] = {
        {&CNode::staticMetaObject,
         "CNode",
         {{QMetaMethod::Signal, "UpdateNodeRunState(ERunState)"},
          {QMetaMethod::Slot, "TestSuiteRunStateChanged(ERunState)"}}},
        {&CTestSuiteNode::staticMetaObject,
         "CTestSuiteNode",
         {{QMetaMethod::Signal, "UpdateExecutionType(ETestSuiteExecutionType)"},
          {QMetaMethod::Signal, "UpdateTestSuiteMode(ETestSuiteMode,bool)"},
          {QMetaMethod::Signal, "UpdateTestSuiteState(ERunState)"},
          {QMetaMethod::Slot, "TestSuiteRunStateChanged(ERunState)"}}},
    };
    for (const SMetaCase& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_STREQ(c.meta->className(), c.className);
        // Copied into strings so that the comparison is by text; the table's char pointers would
        // be compared by address.
        std::vector<std::pair<QMetaMethod::MethodType, std::string>> expected;
        for (const auto& [type, signature] : c.methods)
            expected.emplace_back(type, signature);
        EXPECT_EQ(OwnMethods(*c.meta), expected);
    }
    EXPECT_EQ(CTestSuiteNode::staticMetaObject.superClass(), &CNode::staticMetaObject);
}

} // namespace
