#pragma once
// Operator prompts of a suite: "x:InfoPopup" shows a message until acknowledged or timed out;
// "x:SetPopup" asks for an unsigned integer in a range and stores it in a suite variable.

#include <QString>

#include <cstdint>

#include "planreader/Node.h"

// The time-out of a prompt node in milliseconds: none for an empty text, else a number or the
// value of the variable the text names.
std::uint32_t PromptTimeout(const QString& text);

class CInfoPopupNode : public CNode
{
public:
    CInfoPopupNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    bool IsSelectable() const override { return true; }
    bool DoExecute(bool) override;
    bool DoDiagOnly() override { return true; }
    QString Text() const { return m_Text; }
    QString Label() const { return Attribute("label"); }

private:
    QString m_Text;
    QString m_Button;
    QString m_Timeout;
};

class CSetPopupNode : public CNode
{
public:
    CSetPopupNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

    QString GetDiagnosticString() const override { return CNode::GetDiagnosticString(); }
    bool IsSelectable() const override { return true; }
    bool DoExecute(bool) override;
    bool DoDiagOnly() override { return true; }
    QString Label() const { return m_Label; }

private:
    QString m_Variable;
    QString m_Label;
    QString m_Text;
    bool m_Hex;
    bool m_Initialize;
    std::uint64_t m_Min;
    std::uint64_t m_Max;
    QString m_Timeout;
};
