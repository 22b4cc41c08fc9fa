#include <dlfcn.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every library carries the four plain-named version functions; looked up
// through the library's own handle so groundwork's do not answer instead.
TEST(PromptkitVersion, ReportsFiveOneTwoZero)
{
    std::unique_ptr<void, int (*)(void*)> library(dlopen(PROMPTKIT_LIBRARY, RTLD_NOW | RTLD_LOCAL), dlclose);
    ASSERT_NE(library, nullptr) << dlerror();
    const struct
    {
        const char* function;
        unsigned int value;
    } parts[] = {{"GetVersionMajor", 5}, {"GetVersionMinor", 1}, {"GetVersionPatch", 2}, {"GetVersionTweak", 0}};
    for (const auto& part : parts)
    {
        using VersionFunction = unsigned int (*)();
        auto function = reinterpret_cast<VersionFunction>(dlsym(library.get(), part.function));
        ASSERT_NE(function, nullptr) << part.function;
        EXPECT_EQ(function(), part.value) << part.function;
    }
}

} // namespace
