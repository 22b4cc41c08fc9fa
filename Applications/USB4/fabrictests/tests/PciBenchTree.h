#pragma once
// The host PCI tree the PCIe procedures are tested on, and the PCI access
// opened on it for the length of a test.
#include "FabricTestsLog.h"

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"

#include <optional>

namespace pcibench {

inline constexpr unsigned int kRootPortId = 0x00078086;
inline constexpr unsigned int kUpstreamId = 0x20001234;
inline constexpr unsigned int kDownstreamId = 0x20011234;
inline constexpr unsigned int kEndpointId = 0x20021234;

// Segment 0
//   00:00.0 host bridge 8086:0001
//   00:07.0 root port 8086:0007, buses 01-04
//     01:00.0 switch upstream port 1234:2000, buses 02-04
//       02:01.0 downstream port 1234:2001, bus 03
//         03:00.0 endpoint 1234:2002
//       02:02.0 downstream port 1234:2001, bus 04 (nothing behind it)
BenchBuilder SwitchBehindRootPort();

} // namespace pcibench

class PciTreeTest : public LoggedTest
{
protected:
    // Installs the bench and opens the PCI access on segment 0.
    void Install(const BenchBuilder& builder);
    ~PciTreeTest() override;

    std::optional<ScopedBench> m_Bench;
};
