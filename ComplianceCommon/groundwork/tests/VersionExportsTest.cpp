#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using VersionFn = unsigned int (*)();

TEST(VersionExports, ResolvedByPlainNameFromTheBuiltLibrary)
{
    void* handle = dlopen(GROUNDWORK_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const struct { const char* name; unsigned int expected; } rows[] = {
        {"GetVersionMajor", 5}, {"GetVersionMinor", 0}, {"GetVersionPatch", 2}, {"GetVersionTweak", 0},
    };
    for (const auto& row : rows) {
        auto fn = reinterpret_cast<VersionFn>(dlsym(handle, row.name));
        ASSERT_NE(fn, nullptr) << row.name;
        EXPECT_EQ(fn(), row.expected) << row.name;
    }
    dlclose(handle);
}

} // namespace
