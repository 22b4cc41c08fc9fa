#pragma once
// An XML file read as text, for what the parsers do not tell: whether its prolog declares a
// document type, whether its elements nest deeper than the parsers should be given, and the
// line and column of a place in it.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "groundwork/TextPlace.h"

using SFilePlace = STextPlace;

// The file's characters, one byte each: markup is ASCII, a wider character becomes 0x80. UTF-8,
// UTF-16 and UTF-32 are told by the byte-order mark or by how the first "<" is written. Empty
// for a file that cannot be read: the parser reports it.
std::string XmlFileCharacters(std::istream& file);

// Where "<!DOCTYPE" begins, when it stands before the root element (after the XML
// declaration, comments and processing instructions), in the file's characters. A prolog that
// holds anything else gives none: the validating parser judges it.
std::optional<SFilePlace> FindDocumentTypeDeclaration(std::string_view characters);

// Where the first start tag stands that opens an element more than `limit` levels deep, the root
// element being the first level; none in a file that nests no deeper. Comments, CDATA sections
// and processing instructions hold no element. Read without recursion, whatever the depth.
std::optional<SFilePlace> FindElementNestedDeeperThan(std::string_view characters, std::uint64_t limit);

// The line and column (from 1) of the character at `offset`.
SFilePlace PlaceInFile(std::istream& file, std::uint64_t offset);
