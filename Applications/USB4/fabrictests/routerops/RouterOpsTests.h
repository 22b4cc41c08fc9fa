#pragma once
// The chapter 8 router and port operation tests the engine calls by name.
#include "fabrictests/setup/SetupTypes.h"

#include <cstdint>

class CVendorInfoFile;

extern "C" {
bool TD_8_012_SBRegisterReadWriteTest(std::uint64_t setupType, std::uint64_t usage);
bool TD_8_013_DPTunnelingOperationsTest(std::uint64_t setupType, std::uint64_t usage);
bool TD_8_014_NVMOperationsTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t routerIndex,
                                std::uint64_t usage);
bool TD_8_015_GetPCIeDownstreamMappingOperationTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                    std::uint64_t routerIndex, std::uint64_t usage,
                                                    std::uint64_t segment);
bool TD_8_016_GetSetCapabilitiesOperationTest(CVendorInfoFile* vif, std::uint64_t component, std::uint64_t setupType);
bool TD_8_101_V2GetSetCapabilitiesOperationTest(CVendorInfoFile* vif, std::uint64_t component,
                                                std::uint64_t setupType);
bool TD_8_017_BufferAllocationRequestTest(std::uint64_t setupType, std::uint64_t usage);
bool TD_8_019_BlockUnblockSidebandPortTest(std::uint64_t setupType, std::uint64_t usage);
bool TD_8_020_RouterOfflineTest(std::uint64_t setupType, std::uint64_t usage);
bool TD_8_021_EnumerateReTimersTest(std::uint64_t setupType, std::uint64_t usage);
}
