#include "benchsim/file/BenchFileChain.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <rapidjson/error/en.h>

#include "groundwork/TextPlace.h"
#include "groundwork/UnreadableFile.h"

namespace BenchFile {

namespace {
// Bench files are small; a larger one is a mistake, not a bench.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
constexpr const char* kBaseMember = "base";

// The files read so far in a chain of bases, the first one first: each as named, and as the
// file it is however a chain spells it.
struct ChainLink {
    std::string name;
    std::string identity;
};
using BaseChain = std::vector<ChainLink>;

void ParseInChain(std::string_view text, const std::string& name, BaseChain& chain, const ChainVisitor& visit);

void ReadInChain(const std::string& path, BaseChain& chain, const ChainVisitor& visit)
{
    std::error_code error;
    std::ifstream in(path, std::ios::binary);
    // A folder opens as a file that reads as nothing.
    if (!in || std::filesystem::is_directory(path, error))
        throw BenchFileError(path + ": " + UnreadableFileReason(path));
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize)
            throw BenchFileError(path + ": is larger than a bench file can be (4 MiB)");
    }
    ParseInChain(text, path, chain, visit);
}

std::string Identity(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// The base the file names, read from beside the file.
void ReadBase(const BenchJson& file, BaseChain& chain, const ChainVisitor& visit)
{
    const BenchJson base = file.member(kBaseMember);
    const std::string name = base.text();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        base.fail("must name a bench file beside this one (a file name without folders)");
    for (const auto& [member, value] : file.members())
        if (member != kBaseMember && member != "faults" && member != "timeScale")
            value.fail("cannot stand beside \"base\": a bench file with a base only adds faults and may choose its "
                       "clock (\"timeScale\")");
    const std::string path = (std::filesystem::path(file.file()).parent_path() / name).string();
    const std::string identity = Identity(path);
    if (std::any_of(chain.begin(), chain.end(), [&](const ChainLink& link) { return link.identity == identity; })) {
        std::string loop;
        for (const ChainLink& link : chain)
            loop += link.name + " -> ";
        base.fail("leads back to a file of its chain: " + loop + path);
    }
    if (!std::filesystem::is_regular_file(path))
        base.fail("names \"" + path + "\", which does not exist");
    ReadInChain(path, chain, visit);
}

void ParseInChain(std::string_view text, const std::string& name, BaseChain& chain, const ChainVisitor& visit)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
        std::ostringstream message;
        message << name << ": not valid JSON at " << PlaceInTextWords(text, document.GetErrorOffset()) << ": "
                << rapidjson::GetParseError_En(document.GetParseError());
        throw BenchFileError(message.str());
    }
    const std::string file = name;
    chain.push_back({file, Identity(file)});
    const BenchJson top(document, "", file);
    if (document.IsObject() && top.has(kBaseMember)) {
        ReadBase(top, chain, visit);
        document.RemoveMember(kBaseMember);
    }
    visit(top, name);
    chain.pop_back();
}

} // namespace

void ReadChain(const std::string& path, const ChainVisitor& visit)
{
    BaseChain chain;
    ReadInChain(path, chain, visit);
}

void ParseChain(std::string_view text, const std::string& name, const ChainVisitor& visit)
{
    BaseChain chain;
    ParseInChain(text, name, chain, visit);
}

} // namespace BenchFile
