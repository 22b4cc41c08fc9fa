#pragma once
// A test's link-speed policy (Tests::getMaxLinkSpeedForTest).
#include <cstdint>

enum class TestSpeed : std::int32_t
{
    // The highest speed the product and the analyzer support; a Gen 4 product
    // with a slower analyzer is reported at abort level unless the exerciser
    // is the partner.
    MaxSupported = 0,
    // As MaxSupported, but that shortfall is always reported.
    MaxSupportedGen4Analyzer = 1,
    // Gen 4 or nothing.
    Gen4Only = 2,
    // Gen 3, or Gen 2 when the product declares only Gen 2.
    Gen3Max = 3,
};
