#pragma once
// libpci behind the seam, with a hook that sets the access object's options
// (method, parameters) before pci_init.

#include "fabricsvc/pci/PciAccess.h"

extern "C" {
#include <pci/pci.h>
}

using LibPciOptions = std::function<void(pci_access*)>;

PciAccessFactory LibPciAccessFactory(LibPciOptions options);
