#pragma once
// "x:BooleanPopup": asks the operator a yes/no question and stores the answer, 1 or 0, in a
// suite variable.

#include <QString>

#include "planreader/Node.h"

class CBoolPopupNode : public CNode
{
public:
    CBoolPopupNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool IsSelectable() const override { return true; }
    bool DoExecute(bool) override;
    bool DoDiagOnly() override { return true; }
    QString Label() const { return Attribute("label"); }
    QString Text() const { return m_Text; }

private:
    QString m_Variable;
    QString m_Text;
    QString m_YesButton;
    QString m_NoButton;
    QString m_Timeout;
};
