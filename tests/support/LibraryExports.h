#pragma once
// Checks plain-named exports of one loaded library, looked up in that library
// itself: several libraries carry the same names (the version exports).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace benchtest {

using PlainExport = unsigned int (*)();

inline void ExpectExports(const char* library, const std::vector<std::pair<const char*, unsigned int>>& expected)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const auto& [name, value] : expected) {
        auto function = reinterpret_cast<PlainExport>(dlsym(handle, name));
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function(), value) << name;
    }
    dlclose(handle);
}

// The four version exports every library carries.
inline void ExpectVersion(const char* library, unsigned int major, unsigned int minor, unsigned int patch,
                          unsigned int tweak)
{
    ExpectExports(library, {{"GetVersionMajor", major},
                            {"GetVersionMinor", minor},
                            {"GetVersionPatch", patch},
                            {"GetVersionTweak", tweak}});
}

} // namespace benchtest
