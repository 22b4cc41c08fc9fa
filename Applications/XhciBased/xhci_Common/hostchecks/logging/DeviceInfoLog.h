#pragma once
// What the log and the report say about the device under test once it is
// chosen: its speed, its place in the USB tree, and its whole descriptor set.
#include "conformkit/log/LogTypes.h"

#include <cstdint>

class CXhciDevice;

// The report's "Device-Speed" and "Topology", then the descriptors at Verbose; 0.
int ZelHelper_LogDeviceInfo();
// Device, BOS and every configuration descriptor, when the verbosity asks
// for the level or ZEL_ALWAYS_LOG_FULL_DESCRIPTORS is set.
void ZelHelper_LogFullDescriptors(ELogLevel level);
// How many distinct configurations the device answers for indexes 0 up.
void CountDistinctConfigurations(CXhciDevice* device, std::uint8_t& count, bool otherSpeed);
