#pragma once
// The bench file: JSON naming the host, its host interfaces and the other
// models, the faults switched on and the time scale. Every member is checked;
// an unknown member or a bad value throws BenchFileError naming the member and
// the file.
//
// A bench file may instead extend another: "base" names a bench file beside
// it (a file name without folders), whose bench it is, with its own "faults"
// switched on as well; nothing else may stand beside "base". Fault benches so
// stay a few lines:
//   { "base": "logical-layer.json", "faults": ["router.lane.clse_not_ignored"] }
// A base that cannot be read, or that leads back to a file of the chain, is an
// error naming the file.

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
