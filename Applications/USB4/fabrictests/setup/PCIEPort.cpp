#include "fabrictests/setup/PCIEPort.h"

bool operator==(const PCIEPort& a, const PCIEPort& b)
{
    return a.bus == b.bus && a.device == b.device && a.function == b.function && a.portType == b.portType &&
           a.header == b.header && a.children == b.children && a.parent == b.parent;
}
