#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(FabricsvcVersion, ExportsOneEightOneZero)
{
    // Looked up in the library itself: other libraries carry the same plain names.
    void* library = dlopen("libfabricsvc.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    using VersionPart = unsigned int (*)();
    const char* const names[] = {"GetVersionMajor", "GetVersionMinor", "GetVersionPatch", "GetVersionTweak"};
    const unsigned int expected[] = {1, 8, 1, 0};
    for (int i = 0; i < 4; ++i) {
        auto part = reinterpret_cast<VersionPart>(dlsym(library, names[i]));
        ASSERT_NE(part, nullptr) << names[i];
        EXPECT_EQ(part(), expected[i]) << names[i];
    }
    dlclose(library);
}

} // namespace
