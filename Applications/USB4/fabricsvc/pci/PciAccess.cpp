/*
 * Prefers the bench factory; an empty one tests false, leaving libpci.
 */
#include "fabricsvc/pci/PciAccess.h"

#include "pci/internal/BenchPciAccess.h"

PciAccessFactory SelectedPciAccessFactory()
{
    if (PciAccessFactory bench = BenchPciAccessFactory())
        return bench;
    return LibPciAccessFactory();
}
