#pragma once
// The test type of an xHCI-based suite: what device it tests, how devices
// are offered to the operator, and the words its prompts and messages use.
#include <cstdint>
#include <string>

// The test types the services treat apart; the table (TestTypes.cpp) names more,
// and a type it does not hold has no name and selects every device and hub.
enum EZelTestTypes : std::uint8_t {
    TestTypeUsb2Device = 0,
    TestTypeUsb2Hub = 1,
    TestTypeHid = 2,
    TestTypeMscBot = 4,
    TestTypeUvc = 5,
    TestTypeUsb = 6,
    TestTypeMscUasp = 10,
    TestTypeEnhancedSuperSpeedDevice = 11,
    TestTypeEnhancedSuperSpeedHub = 12,
    TestTypeLink = 14,
    TestTypeHubOrHostOnly = 16,
    TestTypeBillboard = 19,
    TestTypeTypeCBridge = 22,
    TestTypeTypeCAuthBridge = 23,
    TestTypeTypeCFunctionalLink = 24,
    TestTypeEnhancedSuperSpeedRequired = 32,
    TestTypeComplianceDevice = 33,
    TestTypeTunneledExerciser = 34,
    TestTypeNoDeviceRequired = 255,
};

// The table's acronym flag; false for types the table does not hold.
bool RequiredDeviceForTestIsAcronym(EZelTestTypes type);
// "USB 2 Device", "Enhanced SuperSpeed Hub", "Device"...; with a trailing blank when asked (and not empty).
std::string DeviceUnderTestLabel(EZelTestTypes type, bool trailingBlank);
