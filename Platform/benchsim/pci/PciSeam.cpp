// The entry points the PCI-access seam of libfabricsvc resolves by name when
// a bench serves the process. Each works on the PCI tree of the bench of the
// moment and answers as libpci's calls would.
#include <cerrno>

#include "benchsim/Bench.h"
#include "benchsim/pci/PciTree.h"

#define BENCHSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

PciTree* CurrentTree()
{
    Bench* bench = Bench::Current();
    return bench ? bench->find<PciTree>() : nullptr;
}

} // namespace

// Rescans the bus (pci_scan_bus) and copies up to `capacity` of the listed
// functions, four numbers each (domain, bus, device, function), into
// `functions`: how many are listed, or minus an errno value. A bench without
// PCI functions lists none.
BENCHSIM_EXPORT long BenchSimPciScan(unsigned* functions, unsigned long capacity)
{
    Bench* bench = Bench::Current();
    if (!bench)
        return -ENODEV;
    PciTree* tree = bench->find<PciTree>();
    if (!tree)
        return 0;
    const std::vector<PciAddress> listed = tree->rescan();
    for (unsigned long i = 0; i < listed.size() && i < capacity; ++i) {
        unsigned* out = functions + 4 * i;
        out[0] = listed[i].domain;
        out[1] = listed[i].bus;
        out[2] = listed[i].device;
        out[3] = listed[i].function;
    }
    return static_cast<long>(listed.size());
}

// As pci_read_block: 1 when the bytes were read, else 0.
BENCHSIM_EXPORT int BenchSimPciRead(unsigned domain, unsigned bus, unsigned device, unsigned function,
                                    unsigned offset, unsigned char* buffer, unsigned length)
{
    PciTree* tree = CurrentTree();
    return tree && buffer && tree->read(PciAddress{domain, bus, device, function}, offset, buffer, length) ? 1 : 0;
}

// As pci_write_long: 1 when the dword was written, else 0.
BENCHSIM_EXPORT int BenchSimPciWrite(unsigned domain, unsigned bus, unsigned device, unsigned function,
                                     unsigned offset, unsigned value)
{
    PciTree* tree = CurrentTree();
    return tree && tree->write(PciAddress{domain, bus, device, function}, offset, value) ? 1 : 0;
}
