#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

TEST(BuskitVersion, ExportsVersionThreeZeroZeroZero)
{
    // Looked up by plain name in the library itself, as the start-up banner does.
    void* library = dlopen("libbuskit.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const struct {
        const char* name;
        unsigned value;
    } exports[] = {{"GetVersionMajor", 3}, {"GetVersionMinor", 0}, {"GetVersionPatch", 0}, {"GetVersionTweak", 0}};
    for (const auto& e : exports) {
        auto* function = reinterpret_cast<unsigned (*)()>(dlsym(library, e.name));
        ASSERT_NE(function, nullptr) << e.name;
        EXPECT_EQ(function(), e.value) << e.name;
    }
    dlclose(library);
}

} // namespace
