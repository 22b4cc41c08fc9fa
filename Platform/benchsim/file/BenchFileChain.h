#pragma once
// A bench file and the chain of bases it extends (see BenchFile.h), read
// without making a bench: each file of the chain is handed over in turn, the
// innermost base first, as the whole bench it stands for (its base's members
// with its own merged in, without "base"), so the last is the bench. The bench
// reader turns it into builder calls; a program that needs one member (the
// time-calculation stand-in) reads just that member, without the models.
// Errors throw BenchFileError naming the file. The reading recurses once a
// base, so a chain is bounded as the nesting of a file is.

#include <functional>
#include <string>
#include <string_view>

#include "benchsim/file/BenchJson.h"

namespace BenchFile {

// How many files a chain of bases may hold, the file read the first. Benches
// extend a chapter's bench, which may extend another.
inline constexpr unsigned kMaxChainFiles = 16;

// One file of a chain: its top level, and the name it was read by.
using ChainVisitor = std::function<void(const BenchJson& top, const std::string& name)>;

void ReadChain(const std::string& path, const ChainVisitor& visit);
// The same for text already read; `name` names it in errors, and its folder
// is where a base is looked for.
void ParseChain(std::string_view text, const std::string& name, const ChainVisitor& visit);

} // namespace BenchFile
