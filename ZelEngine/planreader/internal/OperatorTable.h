#pragma once
// Looks an operator up in a node class's table once, when the node is built.

#include <QString>

#include <map>

#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "planreader/Node.h"

// A key outside the table is a script error that names the node and the key.
template <typename Operator>
Operator LookUpOperator(const std::map<QString, Operator>& table, const QString& key, const CNode& node)
{
    const auto found = table.find(key);
    if (found == table.end())
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Test script error: %s has no operator \"%s\".",
                                     node.TypeName(), ToText(key));
    return found->second;
}
