#pragma once
// The bench file: JSON naming the host, its host interfaces and the other
// models, the faults switched on and the time scale. Every member is checked;
// an unknown member or a bad value throws BenchFileError naming the member and
// the file.

#include <string>
#include <string_view>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"

namespace BenchFile {

// Reads the file into the builder calls its sections stand for.
BenchBuilder Read(const std::string& path);
// The same for text already read; `name` names it in errors.
BenchBuilder Parse(std::string_view text, const std::string& name);

} // namespace BenchFile
