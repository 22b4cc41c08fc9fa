#pragma once
// The bench file: JSON naming the host, its host interfaces and the other
// models, the faults switched on and the time scale. Every member is checked;
// an unknown member or a bad value throws BenchFileError naming the member and
// the file.
//
// A bench file may instead extend another: "base" names a bench file beside
// it (a file name without folders), whose bench it is with the file's other
// members merged in as a JSON merge patch: an object merges member by member,
// null takes a member away, any other value replaces the base's; "faults" is
// the exception, its switches are turned on as well as the base's. Fault
// benches so stay a few lines, and a variant of a bench names what it changes:
//   { "base": "logical-layer.json", "faults": ["router.lane.clse_not_ignored"] }
//   { "base": "transport-layer.json", "analyzer": {"exerciser": [1, 3]} }
// A base that cannot be read, or that leads back to a file of the chain, is an
// error naming the file; so is a member of the file that the merged bench
// refuses.

#include <string>
#include <string_view>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"

namespace BenchFile {

// Reads the file into the builder calls its sections stand for.
BenchBuilder Read(const std::string& path);
// The same for text already read; `name` names it in errors, and its folder
// is where a base is looked for.
BenchBuilder Parse(std::string_view text, const std::string& name);

} // namespace BenchFile
