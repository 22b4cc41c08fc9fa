#pragma once
// The node factory: one suite element becomes the node its name selects, one level deeper.

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string_view>

class CNode;

// None for a null element and for names outside the factory's table ("x:Variables" included).
std::unique_ptr<CNode> MakeNode(const pugi::xml_node& element, CNode* parent, std::uint64_t depth);

// Whether MakeNode makes a node for an element of that name.
bool MakesNode(std::string_view elementName);
