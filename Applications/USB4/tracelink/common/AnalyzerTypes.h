#pragma once
// The words the analyzer interface and the test library exchange about analyzers.
#include <cstdint>

// The analyzer kind; only the LeCroy analyzer is known.
enum ANALYZER_TYPE : std::uint32_t
{
    ANALYZER_LECROY = 0,
};

// The unit a call addresses.
enum EAnalyzerToUse : std::uint8_t
{
    ANALYZER_PRIMARY = 0,
    ANALYZER_SECONDARY = 1,
};

// How instruments take part in a test.
enum AnalyzerUsageType : std::uint8_t
{
    ANALYZER_BETWEEN_UNITS = 0,
    ANALYZER_EXERCISER = 1,
    ANALYZER_PRIMARY_AND_SECONDARY = 2,
    ANALYZER_NONE = 3,
};

// The version asked of a unit: the software's as major in the high byte and minor in the low byte.
enum ANALYZER_VERSION : std::uint32_t
{
    ANALYZER_VERSION_SOFTWARE = 0,
    ANALYZER_VERSION_BUS_ENGINE = 1,
    ANALYZER_VERSION_FIRMWARE = 2,
    ANALYZER_VERSION_SOFTWARE_BUILD = 102,
};

// The operating modes a unit restarts into; 1 is the USB4 mode.
enum AnalyzerResetQuery : std::uint32_t
{
    ANALYZER_RESET_QUERY_LEGACY = 0,
    ANALYZER_RESET_QUERY_USB4 = 1,
};
enum AnalyzerReset : std::uint32_t
{
    ANALYZER_RESET_LEGACY = 0,
    ANALYZER_RESET_USB4 = 1,
};

// Tunnelled traffic of a USB4 trace; the value goes to the analyzer software as it is.
enum EUSB4AnalyzerTunneledProtocol : std::uint8_t
{
    USB4_TUNNELED_PCIE = 1,
    USB4_TUNNELED_DP = 2,
    USB4_TUNNELED_USB3 = 3,
};

// "Primary" or "Secondary", as the failure texts name a unit.
inline const char* UnitWord(EAnalyzerToUse unit) { return unit == ANALYZER_PRIMARY ? "Primary" : "Secondary"; }
