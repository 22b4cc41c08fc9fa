#pragma once
// The device-framework tests and summaries a suite names. Each returns true
// when the test passed: neither the fail nor the abort bit in its status.
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The class, subclass and protocol of a USB Function or a Configuration Summary descriptor.
struct SSignature {
    std::uint8_t bClass = 0;
    std::uint8_t bSubClass = 0;
    std::uint8_t bProtocol = 0;
    bool operator==(const SSignature&) const = default;
    // "[Class: %u, SubClass: %u, Protocol: %u]", indented like every formatted text.
    std::string OutputString() const;
};

// The signatures of the functions of one configuration of the device under
// test, in function order; empty when it cannot be read.
std::vector<SSignature> GetFunctionSignatures(CXhciHelper& helper, std::uint8_t configIndex);

// Exported under its C++ name: the suite names the mangled symbol.
bool Run_9_30_ConfigurationSummaryDescriptorTest(EDeviceState state, unsigned char configIndex);
bool Run_9_03_InterfaceAssociationDescriptorTest(EDeviceState state, unsigned char configIndex);
void DoDebugControlTransfer(CXhciHelper& helper);

extern "C" {
bool DFW_DebugControlTransfer();
bool DFW_Summary();
}
