#include "ScratchFiles.h"

#include <fstream>
#include <iterator>

#include "SandboxHome.h"

namespace conformtest {

std::filesystem::path ScratchPath(char const* folder, char const* name)
{
    std::filesystem::path directory = benchtest::SandboxHome() / folder;
    std::filesystem::create_directories(directory);
    std::filesystem::path path = directory / name;
    std::filesystem::remove_all(path);
    return path;
}

std::string ReadWholeFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace conformtest
