#include "fabricsvc/pci/PciAccess.h"

PciAccessFactory SelectedPciAccessFactory()
{
    return LibPciAccessFactory();
}
