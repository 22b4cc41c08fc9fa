#pragma once
// What a suite must be, beyond its schema, before a node tree is built from it: written with
// the prefix the engine matches names by, framed by an init and an exit group, and not nested
// deeper than building, running, selecting and deleting the tree may recurse.

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Far above any real suite, and low enough for the run thread's stack, also under
// AddressSanitizer.
inline constexpr std::uint64_t kMaxSuiteDepth = 1000;

struct SSuiteProblem {
    std::string message;
    pugi::xml_node where;
};

// The first problem of the suite `file` with the root element `root`, whose schema has the
// namespace `namespaceUri`; none for a suite the engine can build and run. Walks the tree
// without recursion.
std::optional<SSuiteProblem> CheckSuiteShape(const pugi::xml_node& root, const std::string& file,
                                             const std::string& namespaceUri);
