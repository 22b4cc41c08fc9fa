#pragma once
// The VIF part of the product summary: product data, USB classes, every USB4
// router entry and every port entry, checked against the selected router where
// both describe the same thing (TBT3 support, number of lane adapters).
#include <cstdint>
#include <string>

class CVendorInfoFile;

void printVIFSummary(const CVendorInfoFile& vif, const std::string& topologyId, bool configTbt3NotSupported);
void printVIFRouterEntry(const CVendorInfoFile& vif, std::uint8_t routerIndex, bool configTbt3NotSupported);
