#include "benchsim/file/BenchFileChain.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "benchsim/file/BenchFileText.h"
#include "groundwork/UnreadableFile.h"

namespace BenchFile {

namespace {
// Bench files are small; a larger one is a mistake, not a bench.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
constexpr const char* kBaseMember = "base";
constexpr const char* kFaultsMember = "faults";

// The files read so far in a chain of bases, the first one first: each as named, and as the
// file it is however a chain spells it.
struct ChainLink {
    std::string name;
    std::string identity;
};
using BaseChain = std::vector<ChainLink>;

rapidjson::Document ParseInChain(std::string_view text, const std::string& name, BaseChain& chain,
                                 const ChainVisitor& visit);

// The file's text, read in pieces from the heap: the chain's reading recurses once a base.
std::string ReadText(const std::string& path)
{
    std::error_code error;
    std::ifstream in(path, std::ios::binary);
    // A folder opens as a file that reads as nothing.
    if (!in || std::filesystem::is_directory(path, error))
        throw BenchFileError(path + ": " + UnreadableFileReason(path));
    std::string text;
    std::vector<char> chunk(64 * 1024);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize)
            throw BenchFileError(path + ": is larger than a bench file can be (4 MiB)");
    }
    return text;
}

rapidjson::Document ReadInChain(const std::string& path, BaseChain& chain, const ChainVisitor& visit)
{
    return ParseInChain(ReadText(path), path, chain, visit);
}

std::string Identity(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Merges `patch`, an object of the file, into `target`, the bench so far: an object merges member by
// member, null takes the member away, anything else replaces it (a JSON merge patch). A member
// named twice is refused, as everywhere in a bench file. It recurses once a level of `patch`, at
// `depth` (the top level's 1), which the parse has bounded.
void MergeObject(rapidjson::Value& target, const BenchJson& patch, rapidjson::Document::AllocatorType& allocator,
                 unsigned depth)
{
    if (depth > kMaxNesting)
        patch.fail("nests objects deeper than " + std::to_string(kMaxNesting) + " levels");
    std::vector<std::string> seen;
    for (const auto& [member, value] : patch.members()) {
        if (std::find(seen.begin(), seen.end(), member) != seen.end())
            value.fail("appears twice");
        seen.push_back(member);
        const auto size = static_cast<rapidjson::SizeType>(member.size());
        auto found = target.FindMember(rapidjson::StringRef(member.c_str(), size));
        if (value.raw().IsNull()) {
            if (found != target.MemberEnd())
                target.EraseMember(found);
            continue;
        }
        if (found == target.MemberEnd()) {
            target.AddMember(rapidjson::Value(member.c_str(), size, allocator), rapidjson::Value(), allocator);
            found = target.MemberEnd() - 1;
        }
        if (!value.raw().IsObject()) {
            found->value.CopyFrom(value.raw(), allocator);
            continue;
        }
        if (!found->value.IsObject())
            found->value.SetObject();
        MergeObject(found->value, value, allocator, depth + 1);
    }
}

// The file's bench: its base's, with the file's members merged in and the base's faults added to
// the file's (after them, so that an error names a fault's place in this file).
void MergeIntoBase(rapidjson::Document& bench, const BenchJson& file)
{
    rapidjson::Document::AllocatorType& allocator = bench.GetAllocator();
    rapidjson::Value baseFaults(rapidjson::kArrayType);
    if (const auto found = bench.FindMember(kFaultsMember); found != bench.MemberEnd()) {
        baseFaults = found->value;
        bench.EraseMember(found);
    }
    MergeObject(bench, file, allocator, 1);
    const auto faults = bench.FindMember(kFaultsMember);
    if (faults == bench.MemberEnd())
        bench.AddMember(rapidjson::StringRef(kFaultsMember), baseFaults, allocator);
    else if (faults->value.IsArray() && baseFaults.IsArray())
        for (rapidjson::Value& fault : baseFaults.GetArray())
            faults->value.PushBack(fault, allocator);
}

// The base the file names, read from beside the file: its bench as one document.
rapidjson::Document ReadBase(const BenchJson& file, BaseChain& chain, const ChainVisitor& visit)
{
    const BenchJson base = file.member(kBaseMember);
    const std::string name = base.text();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        base.fail("must name a bench file beside this one (a file name without folders)");
    const std::string path = (std::filesystem::path(file.file()).parent_path() / name).string();
    const std::string identity = Identity(path);
    if (std::any_of(chain.begin(), chain.end(), [&](const ChainLink& link) { return link.identity == identity; })) {
        std::string loop;
        for (const ChainLink& link : chain)
            loop += link.name + " -> ";
        base.fail("leads back to a file of its chain: " + loop + path);
    }
    if (chain.size() >= kMaxChainFiles)
        base.fail("makes the chain of bases longer than " + std::to_string(kMaxChainFiles) + " files, from " +
                  chain.front().name);
    if (!std::filesystem::is_regular_file(path))
        base.fail("names \"" + path + "\", which does not exist");
    return ReadInChain(path, chain, visit);
}

rapidjson::Document ParseInChain(std::string_view text, const std::string& name, BaseChain& chain,
                                 const ChainVisitor& visit)
{
    rapidjson::Document document = ParseBenchText(text, name);
    const std::string file = name;
    chain.push_back({file, Identity(file)});
    if (document.IsObject() && document.HasMember(kBaseMember)) {
        rapidjson::Document bench = ReadBase(BenchJson(document, "", file), chain, visit);
        document.RemoveMember(kBaseMember);
        MergeIntoBase(bench, BenchJson(document, "", file));
        document.Swap(bench);
    }
    visit(BenchJson(document, "", file), name);
    chain.pop_back();
    return document;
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
