#pragma once
// "x:InitGroup" and "x:ExitGroup": run their children in document order, in debug mode only
// those that must run or that the operator selected.

#include <QString>

#include "planreader/Node.h"

class CGroupNode : public CNode
{
public:
    CGroupNode(const pugi::xml_node& element, std::uint64_t depth, CNode* parent);

    bool SomethingToExecute() const override;
    QString GetDiagnosticString() const override;
    bool IsSelectable() const override { return false; }
    bool DoExecute(bool stopOnFail) override;
    bool DoDiagOnly() override;

    bool RunChildInDebugMode(CNode* child) const;
    std::uint64_t ExtractValue(const QString& attribute) const;

protected:
    // Runs one pass over the children; false as soon as one fails while stopOnFail is set.
    bool RunChildren(bool stopOnFail);
};
