#include "benchsim/file/BenchFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <rapidjson/error/en.h>

#include "benchsim/file/BenchSection.h"

namespace BenchFile {

namespace {
// Bench files are small; a larger one is a mistake, not a bench.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
} // namespace

BenchBuilder Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BenchFileError(path + ": cannot be read");
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize)
            throw BenchFileError(path + ": is larger than a bench file can be (4 MiB)");
    }
    return Parse(text, path);
}

BenchBuilder Parse(std::string_view text, const std::string& name)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
        std::ostringstream message;
        message << name << ": not valid JSON at offset " << document.GetErrorOffset() << ": "
                << rapidjson::GetParseError_En(document.GetParseError());
        throw BenchFileError(message.str());
    }
    const std::string file = name;
    BenchBuilder builder;
    builder.source(name);
    BenchSection::ReadGroup(BenchJson(document, "", file), builder);
    // Some conflicts show only when the parts of two sections meet (a PCI
    // function where a host interface already is): make the bench once to see.
    try {
        (void)builder.build();
    } catch (const std::invalid_argument& error) {
        throw BenchFileError(name + ": " + error.what());
    }
    return builder;
}

} // namespace BenchFile
