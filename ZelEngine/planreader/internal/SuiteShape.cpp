#include "internal/SuiteShape.h"

#include <string_view>
#include <vector>

#include "groundwork/FormattedString.h"
#include "planreader/MakeNode.h"

namespace
{

// The engine matches element names literally, prefix included.
constexpr std::string_view kPrefix = "x";

std::string_view PrefixOf(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// The namespace the element's prefix is bound to, by the nearest declaration.
std::string_view NamespaceOf(const pugi::xml_node& element)
{
    const std::string_view prefix = PrefixOf(element.name());
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    for (pugi::xml_node node = element; node.type() == pugi::node_element; node = node.parent())
        if (const pugi::xml_attribute bound = node.attribute(declaration.c_str()))
            return bound.value();
    return {};
}

// The next element after `element` in document order, within `root`'s subtree.
pugi::xml_node NextElement(const pugi::xml_node& element, const pugi::xml_node& root)
{
    if (pugi::xml_node child = element.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
        return child;
    for (pugi::xml_node node = element; node && node != root; node = node.parent())
        for (pugi::xml_node sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling())
            if (sibling.type() == pugi::node_element)
                return sibling;
    return {};
}

std::optional<SSuiteProblem> CheckPrefix(const pugi::xml_node& root, const std::string& file,
                                         const std::string& namespaceUri)
{
    for (pugi::xml_node element = root; element; element = NextElement(element, root)) {
        const std::string_view prefix = PrefixOf(element.name());
        if (prefix == kPrefix || NamespaceOf(element) != namespaceUri)
            continue;
        const std::string written =
            prefix.empty() ? std::string("without a prefix, in the default namespace")
                           : CFormattedString("with the prefix \"%s:\"", std::string(prefix)).Text();
        return SSuiteProblem{CFormattedString("%s: the suite's elements are written %s (element %s); this application "
                                              "reads only elements written with the prefix \"%s:\" for the namespace %s.",
                                              file, written, element.name(), std::string(kPrefix), namespaceUri)
                                 .Text(),
                             element};
    }
    return std::nullopt;
}

// Depth as the node tree has it: the root is level 1, and only elements the factory makes a
// node for lead deeper.
std::optional<SSuiteProblem> CheckDepth(const pugi::xml_node& root, const std::string& file)
{
    struct SLevel {
        pugi::xml_node element;
        std::uint64_t depth;
    };
    std::vector<SLevel> pending{{root, 1}};
    std::uint64_t deepest = 1;
    pugi::xml_node firstTooDeep;
    while (!pending.empty()) {
        const SLevel level = pending.back();
        pending.pop_back();
        if (level.depth > deepest)
            deepest = level.depth;
        if (level.depth > kMaxSuiteDepth && !firstTooDeep)
            firstTooDeep = level.element;
        for (pugi::xml_node child = level.element.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && MakesNode(child.name()))
                pending.push_back({child, level.depth + 1});
    }
    if (deepest <= kMaxSuiteDepth)
        return std::nullopt;
    return SSuiteProblem{CFormattedString("%s: the suite's elements are nested %llu levels deep; at most %llu are "
                                          "accepted.",
                                          file, static_cast<unsigned long long>(deepest),
                                          static_cast<unsigned long long>(kMaxSuiteDepth))
                             .Text(),
                         firstTooDeep};
}

std::optional<SSuiteProblem> CheckGroups(const pugi::xml_node& root, const std::string& file)
{
    for (const char* group : {"x:InitGroup", "x:ExitGroup"})
        if (!root.child(group))
            return SSuiteProblem{CFormattedString("%s: the test suite has no %s element; a suite needs an x:InitGroup "
                                                  "and an x:ExitGroup.",
                                                  file, group)
                                     .Text(),
                                 root};
    return std::nullopt;
}

} // namespace

std::optional<SSuiteProblem> CheckSuiteShape(const pugi::xml_node& root, const std::string& file,
                                             const std::string& namespaceUri)
{
    if (auto problem = CheckPrefix(root, file, namespaceUri))
        return problem;
    if (auto problem = CheckDepth(root, file))
        return problem;
    return CheckGroups(root, file);
}
