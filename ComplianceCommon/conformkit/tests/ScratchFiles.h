#pragma once
// Files of the tests, all inside the sandboxed home.
#include <filesystem>
#include <string>

namespace conformtest {

// A path in the sandbox sub-folder `folder` (created), with nothing at it yet.
std::filesystem::path ScratchPath(char const* folder, char const* name);
std::string ReadWholeFile(std::filesystem::path const& path);

} // namespace conformtest
