#pragma once
// An XML file read as text, for what the parsers do not tell: whether its prolog declares a
// document type, and the line and column of a place in it.
#include <cstdint>
#include <istream>
#include <optional>

#include "groundwork/TextPlace.h"

using SFilePlace = STextPlace;

// Where "<!DOCTYPE" begins, when it stands before the root element (after the XML
// declaration, comments and processing instructions). UTF-8, UTF-16 and UTF-32 are told by
// the byte-order mark or by how the first "<" is written. A prolog that holds anything else
// gives none: the validating parser judges it.
std::optional<SFilePlace> FindDocumentTypeDeclaration(std::istream& file);

// The line and column (from 1) of the character at `offset`.
SFilePlace PlaceInFile(std::istream& file, std::uint64_t offset);
