#pragma once
// A bench file's text as one JSON document. The parse is iterative, and it
// ends at the first object or array that nests past kMaxNesting, so that no
// text exhausts the stack, here or in whatever reads the document level by
// level afterwards. Errors throw BenchFileError naming the file and the place.

#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "benchsim/file/BenchJson.h"
#include "groundwork/JsonNesting.h"

namespace BenchFile {

// How deep a bench file's objects and arrays may nest, the top level's object being the first
// level.
inline constexpr unsigned kMaxNesting = kMaxJsonNesting;

rapidjson::Document ParseBenchText(std::string_view text, const std::string& name);

} // namespace BenchFile
