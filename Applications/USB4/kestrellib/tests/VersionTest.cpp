#include <dlfcn.h>
#include <gtest/gtest.h>

#include "kestrellib/KestrelLib.h"

namespace {

TEST(KestrellibVersion, ExportsOneEightOneZeroAndTheNoOp)
{
    // Looked up in the library itself: other libraries carry the same plain names.
    void* library = dlopen("libkestrellib.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    using Export = unsigned int (*)();
    const char* const names[] = {"GetVersionMajor", "GetVersionMinor", "GetVersionPatch", "GetVersionTweak",
                                 "KestrelLibDoNothing"};
    const unsigned int expected[] = {1, 8, 1, 0, 1};
    for (int i = 0; i < 5; ++i) {
        auto part = reinterpret_cast<Export>(dlsym(library, names[i]));
        ASSERT_NE(part, nullptr) << names[i];
        EXPECT_EQ(part(), expected[i]) << names[i];
    }
    dlclose(library);
}

} // namespace
