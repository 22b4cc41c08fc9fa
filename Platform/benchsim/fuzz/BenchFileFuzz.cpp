// Bench files come from the operator: any bytes must give a bench or a
// BenchFileError, never a crash. An input with a zero byte is a file with a
// base, so that the merge is reached: the bytes before the first zero are the
// base, beside the file as "base.json", and those after it follow the file's
// own "base" member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

#include "benchsim/file/BenchFile.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const BaseFolder folder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    if (zero == std::string_view::npos) {
        Build(input, "fuzz.json");
        return 0;
    }
    const std::filesystem::path base = folder.path() / "base.json";
    if (!(std::ofstream(base, std::ios::binary) << input.substr(0, zero)))
        std::abort();
    Build(std::string(R"({"base": "base.json")") + std::string(input.substr(zero + 1)),
          (folder.path() / "fuzz.json").string());
    // The next input's base is its own.
    std::filesystem::remove(base);
    return 0;
}
