// Suites and VIF files come from outside: what is read of their text before the parser (the
// document type declaration, how deep the elements nest) takes any bytes without a crash, and
// on a well-formed file finds the depth that the tree read from it has.
#include "xml/internal/FileText.h"

#include <pugixml.hpp>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// Deep enough for a fuzzed input to go past.
constexpr std::uint64_t kLimit = 3;

std::uint64_t TreeDepth(const pugi::xml_document& tree)
{
    std::uint64_t deepest = 0;
    std::uint64_t depth = 0;
    pugi::xml_node node = tree.first_child();
    while (node) {
        if (node.type() == pugi::node_element && ++depth > deepest)
            deepest = depth;
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        if (node.type() == pugi::node_element)
            --depth;
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node && node.type() == pugi::node_element)
                --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    const std::string characters = XmlFileCharacters(file);
    (void)FindDocumentTypeDeclaration(characters);
    const bool deeper = FindElementNestedDeeperThan(characters, kLimit).has_value();
    // The same characters as the tree reads them; a document type declaration is refused before,
    // and the tree ends at a zero, which no XML file holds.
    pugi::xml_document tree;
    if (characters.find("<!DOCTYPE") != std::string::npos || characters.find('\0') != std::string::npos ||
        tree.load_buffer(characters.data(), characters.size(), pugi::parse_default, pugi::encoding_latin1).status !=
            pugi::status_ok)
        return 0;
    if (deeper != (TreeDepth(tree) > kLimit))
        __builtin_trap();
    return 0;
}
