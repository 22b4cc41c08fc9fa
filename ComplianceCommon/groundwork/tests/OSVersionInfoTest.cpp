#include "groundwork/OSVersionInfo.h"

#include <gtest/gtest.h>

#include <QOperatingSystemVersion>

namespace {

// Every object reads the one value taken when the library was loaded.
TEST(OSVersionInfo, NumbersOfTheRunningSystem)
{
    const QOperatingSystemVersion running = QOperatingSystemVersion::current();
    const COSVersionInfo first;
    const COSVersionInfo second;
    for (const COSVersionInfo* info : {&first, &second}) {
        EXPECT_EQ(info->Major(), running.majorVersion());
        EXPECT_EQ(info->Minor(), running.minorVersion());
        EXPECT_EQ(info->Patch(), running.microVersion());
    }
}

} // namespace
