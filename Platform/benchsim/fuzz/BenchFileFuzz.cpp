// Bench files come from the operator: any bytes must give a bench or a
// BenchFileError, never a crash. Each zero byte of an input ends a base, so
// that the merge and a chain of bases are reached: the bytes before the first
// zero are the innermost base, beside the file as "base0.json"; those after a
// zero follow a "base" member naming the base before them, up to the next zero,
// and those after the last zero are the file's own. A chain one file longer than
// a bench file may have is the longest: zeros past it are the file's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

#include "benchsim/file/BenchFile.h"
#include "benchsim/file/BenchFileChain.h"

namespace {

// The base's folder, made once for the run and removed at its end.
class BaseFolder
{
public:
    BaseFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "benchfile-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_Path = pattern;
    }
    ~BaseFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    BaseFolder(const BaseFolder&) = delete;
    BaseFolder& operator=(const BaseFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return m_Path; }

private:
    std::filesystem::path m_Path;
};

void Build(std::string_view text, const std::string& name)
{
    try {
        (void)BenchFile::Parse(text, name).build();
    } catch (const BenchFileError&) {
    }
}

// The start of a file whose base is `base`; the input's bytes go on from there.
std::string Extending(const std::filesystem::path& base)
{
    return R"({"base": ")" + base.filename().string() + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const BaseFolder folder;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::filesystem::path> bases;
    for (std::size_t zero = rest.find('\0'); zero != std::string_view::npos && bases.size() < BenchFile::kMaxChainFiles;
         zero = rest.find('\0')) {
        const std::string text = (bases.empty() ? "" : Extending(bases.back())) + std::string(rest.substr(0, zero));
        bases.push_back(folder.path() / ("base" + std::to_string(bases.size()) + ".json"));
        if (!(std::ofstream(bases.back(), std::ios::binary) << text))
            std::abort();
        rest.remove_prefix(zero + 1);
    }
    if (bases.empty()) {
        Build(rest, "fuzz.json");
        return 0;
    }
    Build(Extending(bases.back()) + std::string(rest), (folder.path() / "fuzz.json").string());
    // The next input's bases are its own.
    for (const std::filesystem::path& base : bases)
        std::filesystem::remove(base);
    return 0;
}
