#pragma once
// The link-mode vocabulary: the encodings of a lane adapter's link fields
// (target, current and supported speed and width, asymmetric links, RS-FEC)
// with their display texts, the records built from them, and the value-to-text
// tables (SetupAdapter::Names) that the set-up and every router carry.
#include "groundwork/SafeString.h"

#include <cstdint>
#include <map>

namespace SetupAdapter {

// Written to Target Link Speed; 255 is resolved by the link-mode operations.
enum TargetLinkSpeed : std::uint8_t
{
    TARGET_SPEED_GEN2 = 8,
    TARGET_SPEED_GEN3 = 12,
    TARGET_SPEED_GEN4 = 14,
    TARGET_SPEED_MAX_GEN = 255,
};

// Current Link Speed (bits 19:16 of lane dword 1).
enum CurrentLinkSpeed : std::uint8_t
{
    CURRENT_SPEED_GEN4 = 2,
    CURRENT_SPEED_GEN3 = 4,
    CURRENT_SPEED_GEN2 = 8,
};

// Bit values of Supported Link Speeds; a router reports a set of them.
enum SupportedLinkSpeed : std::uint8_t
{
    SUPPORTED_SPEED_GEN4 = 2,
    SUPPORTED_SPEED_GEN3 = 4,
    SUPPORTED_SPEED_GEN2 = 8,
};

// Target width 3 asks for a two-lane link.
enum TargetLinkWidth : std::uint8_t
{
    TARGET_WIDTH_X1 = 1,
    TARGET_WIDTH_X2 = 3,
};

// 255 leaves the current setting as it is.
enum TargetAsymmetricLink : std::uint8_t
{
    TARGET_ASYMMETRIC_SYMMETRIC = 0,
    TARGET_ASYMMETRIC_3TX = 1,
    TARGET_ASYMMETRIC_3RX = 2,
    TARGET_ASYMMETRIC_UNTOUCHED = 255,
};

// Negotiated width (bits 25:20 of lane dword 1).
enum CurrentLinkWidth : std::uint8_t
{
    CURRENT_WIDTH_X1 = 1,
    CURRENT_WIDTH_X2 = 2,
    CURRENT_WIDTH_3TX = 4,
    CURRENT_WIDTH_3RX = 8,
};

enum SupportedLinkWidth : std::uint8_t
{
    SUPPORTED_WIDTH_X1 = 1,
    SUPPORTED_WIDTH_X2 = 2,
};

enum SupportedAsymmetricLink : std::uint8_t
{
    SUPPORTED_ASYMMETRIC_3TX = 1,
    SUPPORTED_ASYMMETRIC_3RX = 2,
};

// 255 leaves the current setting as it is.
enum RSFECMode : std::uint8_t
{
    RSFEC_OFF = 0,
    RSFEC_ON = 1,
    RSFEC_UNTOUCHED = 255,
};

struct TargetLinkMode
{
    TargetLinkSpeed speed;
    TargetLinkWidth width;
    TargetAsymmetricLink asymmetry;
};

struct CurrentLinkMode
{
    CurrentLinkSpeed speed;
    CurrentLinkWidth width;
};

// Supported or enabled CLx states, as the operation says.
struct CLxStates
{
    bool cl0s;
    bool cl1;
    bool cl2;
};

// One value-to-text table per enumeration. A look-up of a value without a
// name inserts it with an empty text (the maps' insert-on-miss index).
class Names
{
public:
    Names();

    std::map<TargetLinkSpeed, CSafeString> m_targetLinkSpeedNames;
    std::map<CurrentLinkSpeed, CSafeString> m_currentLinkSpeedNames;
    std::map<SupportedLinkSpeed, CSafeString> m_supportedLinkSpeedNames;
    std::map<TargetLinkWidth, CSafeString> m_targetLinkWidthNames;
    std::map<TargetAsymmetricLink, CSafeString> m_targetAsymmetricLinkNames;
    std::map<CurrentLinkWidth, CSafeString> m_currentLinkWidthNames;
    std::map<SupportedLinkWidth, CSafeString> m_supportedLinkWidthNames;
    std::map<SupportedAsymmetricLink, CSafeString> m_supportedAsymmetricLinkNames;
    std::map<RSFECMode, CSafeString> m_rsfecModeNames;
};

} // namespace SetupAdapter

// Whether a link-mode change checks the mode reached: 0 checks, 1 does not.
enum ValidateLinkMode : std::uint32_t
{
    VALIDATE_LINK_MODE = 0,
    DONT_VALIDATE_LINK_MODE = 1,
};
