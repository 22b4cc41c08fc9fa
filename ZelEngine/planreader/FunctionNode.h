#pragma once
// "x:Function": a call, by name, of a function that the suite's test library exports, with one
// 64-bit argument word per "x:Parameter" child, by value or by reference.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "planreader/Node.h"
#include "planreader/StackBuffer.h"

class ZelLogger;

// "byVal" passes the value; every other text, a missing one included, passes by reference.
bool IsPassedByReference(const char* passed);

class CFunctionNode : public CNode
{
public:
    // The calling form of every test-library function.
    using LibraryFunction = bool (*)(...);

    CFunctionNode(const pugi::xml_node& element, std::uint64_t depth, CNode* parent);

    void SetExecuting(bool executing, ERunState state) override;
    QString GetDiagnosticString() const override;
    bool IsSelectable() const override { return true; }
    bool DoExecute(bool) override;
    bool DoDiagOnly() override;

    QString Name() const { return m_Name; }
    QString Label() const { return Attribute("label"); }
    bool IsTest() const { return m_IsTest; }
    std::vector<pugi::xml_node> GetParameters() const;
    bool HasRefParam() const;
    void EndFunction(ZelLogger& logger);

    template <std::size_t N>
    bool DoCall(const pugi::xpath_node_set& parameters, CStackBuffer<N> buffer) const;

private:
    // Fills the words from the parameters and writes their lines; true when one is by reference.
    template <std::size_t N>
    bool PrepareWords(const pugi::xpath_node_set& parameters, CStackBuffer<N>& buffer) const;
    std::uint64_t ParameterWord(const pugi::xml_node& parameter, bool& byReference) const;
    void ParameterLine(std::size_t number, std::size_t count, const pugi::xml_node& parameter, bool listing) const;
    void AnnounceCall() const;
    bool ShouldCall(bool byReference) const;
    void TimeLine(const char* format) const;
    bool CallWithParameters(const pugi::xpath_node_set& parameters) const;

    LibraryFunction m_Function = nullptr;
    QString m_Name;
    bool m_IsTest;
};

template <std::size_t N>
bool CFunctionNode::PrepareWords(const pugi::xpath_node_set& parameters, CStackBuffer<N>& buffer) const
{
    bool byReference = false;
    std::size_t index = 0;
    for (const pugi::xpath_node& parameter : parameters) {
        bool isReference = false;
        const std::uint64_t word = ParameterWord(parameter.node(), isReference);
        buffer[index] = word;
        byReference = byReference || isReference;
        ++index;
        ParameterLine(index, parameters.size(), parameter.node(), false);
    }
    return byReference;
}

template <std::size_t N>
bool CFunctionNode::DoCall(const pugi::xpath_node_set& parameters, CStackBuffer<N> buffer) const
{
    AnnounceCall();
    const bool call = ShouldCall(PrepareWords(parameters, buffer));
    bool result = true;
    if (call) {
        TimeLine("Function Start time : %s");
        result = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return m_Function(buffer[I]...);
        }(std::make_index_sequence<N>{});
    }
    TimeLine("Function Stop time : %s");
    return result;
}
