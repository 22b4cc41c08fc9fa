#include "benchsim/file/BenchSection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "benchsim/file/BenchJson.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, BenchSectionReader> readers;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

BenchSectionReader ReaderOf(const std::string& path)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.readers.find(path);
    return it != registry.readers.end() ? it->second : nullptr;
}

bool IsGroup(const std::string& path)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const std::string prefix = path + ".";
    const auto it = registry.readers.lower_bound(prefix);
    return it != registry.readers.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

BenchSection::BenchSection(const char* path, BenchSectionReader reader)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!reader || !registry.readers.emplace(path, reader).second) {
        std::fprintf(stderr, "benchsim: bad or duplicate bench-file section \"%s\"\n", path);
        std::abort();
    }
}

void BenchSection::ReadGroup(const BenchJson& group, BenchBuilder& builder)
{
    std::vector<std::string> seen;
    for (const auto& [name, value] : group.members()) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            value.fail("appears twice");
        seen.push_back(name);
        if (BenchSectionReader reader = ReaderOf(value.path()))
            reader(value, builder);
        else if (IsGroup(value.path()))
            ReadGroup(value, builder);
        else
            throw BenchFileError(value.file() + ": unknown member \"" + value.path() + "\"");
    }
}

std::vector<std::string> BenchSection::Paths()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> paths;
    for (const auto& entry : registry.readers)
        paths.push_back(entry.first);
    return paths;
}
