#pragma once
// The bench the PCI tests run against, and an access factory that counts what
// reaches the access object, to see which calls are refused before it.

#include "benchsim/BenchBuilder.h"
#include "fabricsvc/pci/PciAccess.h"

#include <memory>

namespace pcitest {

inline constexpr std::uint16_t kVendor = 0x8086;

// Segment 0                                        Segment 1
//   00:00.0 host bridge 8086:0001                    00:02.0 endpoint 8086:2002
//   00:02.0 endpoint 8086:1234
//   00:03.0 endpoint 8086:15ea
//   00:07.0 root port 8086:0007, buses 01-01
//     01:00.0 endpoint 8086:15eb
//   00:0d.2 host interface 1234:5678
BenchBuilder PciBench();

struct AccessCounts
{
    int opened = 0;
    int reads = 0;
    int writes = 0;
};

// The process's access factory, counting into counts.
PciAccessFactory CountingFactory(std::shared_ptr<AccessCounts> counts);

// Releases the process-wide core module when a test ends, however it ends.
struct CoreReleaser
{
    CoreReleaser() = default;
    CoreReleaser(CoreReleaser const&) = delete;
    CoreReleaser& operator=(CoreReleaser const&) = delete;
    ~CoreReleaser();
};

} // namespace pcitest
