#pragma once
// The analyzer interface's words that this library passes on: the analyzer
// kind, the unit a call addresses, how instruments take part in a test, the
// kind of version asked and the tunnelled protocol of an export. The analyzer
// interface defines them (with these underlying types); declaring them here
// lets headers that only pass them on stay free of the analyzer library.
#include <cstdint>

enum ANALYZER_TYPE : std::uint32_t;
enum EAnalyzerToUse : std::uint8_t;
enum AnalyzerUsageType : std::uint8_t;
enum ANALYZER_VERSION : std::uint32_t;
enum EUSB4AnalyzerTunneledProtocol : std::uint8_t;
