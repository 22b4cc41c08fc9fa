#include "driverflip/Driverflip.h"

#include <gtest/gtest.h>

TEST(Driverflip, Placeholder) { EXPECT_EQ(map_ControllerHIDCIDs.size(), 6u); }
