#pragma once
// A USB device as bench files describe it (xhci/XhciSection.cpp), for the sections that place
// one elsewhere than on an xHCI connector.
#include "benchsim/xhci/UsbDeviceSpec.h"

class BenchJson;

// A device with everything below it but its "port"; it must be an Enhanced SuperSpeed one.
UsbDeviceSpec ReadTunnelledUsbDevice(const BenchJson& entry);
