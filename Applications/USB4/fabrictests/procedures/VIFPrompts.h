#pragma once
// The VIF part that describes what the operator connected: the router under
// test, or the DFP or UFP component to test. No candidate throws, one is
// taken without asking, several are offered to the operator.
#include <cstdint>

class CVendorInfoFile;

// A router index, from 0.
std::uint32_t getVIFRouterWithPrompt(const CVendorInfoFile& vif);
// A component number, from 1.
std::uint32_t getVIFDFPComponentWithPrompt(const CVendorInfoFile& vif);
std::uint32_t getVIFUFPComponentWithPrompt(const CVendorInfoFile& vif);
// A position in the component list, from 0; the second value has no effect.
std::uint32_t getVIFDFPPortComponent(const CVendorInfoFile& vif, std::uint8_t unused);
