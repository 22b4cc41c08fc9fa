#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupAdapter.h"

#include <span>

namespace {

using namespace SetupAdapter;

template <typename E>
struct ValueText
{
    E value;
    const char* text;
};

// The texts of each enumeration. Setup's text functions name only the first
// entries of some (no "Max Gen" target speed, no asymmetric current width).
constexpr ValueText<TargetLinkSpeed> kTargetSpeeds[] = {
    {TARGET_SPEED_GEN2, "Gen 2"}, {TARGET_SPEED_GEN3, "Gen 3"}, {TARGET_SPEED_GEN4, "Gen 4"},
    {TARGET_SPEED_MAX_GEN, "Max Gen"}};
constexpr ValueText<CurrentLinkSpeed> kCurrentSpeeds[] = {
    {CURRENT_SPEED_GEN2, "Gen 2"}, {CURRENT_SPEED_GEN3, "Gen 3"}, {CURRENT_SPEED_GEN4, "Gen 4"}};
constexpr ValueText<SupportedLinkSpeed> kLinkModeNamesSupportedSpeeds[] = {
    {SUPPORTED_SPEED_GEN2, "Gen 2"}, {SUPPORTED_SPEED_GEN3, "Gen 3"}, {SUPPORTED_SPEED_GEN4, "Gen 4"}};
constexpr ValueText<TargetLinkWidth> kTargetWidths[] = {{TARGET_WIDTH_X1, "x1"}, {TARGET_WIDTH_X2, "x2"}};
constexpr ValueText<TargetAsymmetricLink> kTargetAsymmetries[] = {
    {TARGET_ASYMMETRIC_SYMMETRIC, "Symmetric"}, {TARGET_ASYMMETRIC_3TX, "3 Tx"}, {TARGET_ASYMMETRIC_3RX, "3 Rx"},
    {TARGET_ASYMMETRIC_UNTOUCHED, "Untouched"}};
constexpr ValueText<CurrentLinkWidth> kCurrentWidths[] = {
    {CURRENT_WIDTH_X1, "x1"}, {CURRENT_WIDTH_X2, "x2"}, {CURRENT_WIDTH_3TX, "3 Tx"}, {CURRENT_WIDTH_3RX, "3 Rx"}};
constexpr ValueText<SupportedLinkWidth> kLinkModeNamesSupportedWidths[] = {{SUPPORTED_WIDTH_X1, "x1"}, {SUPPORTED_WIDTH_X2, "x2"}};
constexpr ValueText<SupportedAsymmetricLink> kSupportedAsymmetries[] = {
    {SUPPORTED_ASYMMETRIC_3TX, "3 Tx"}, {SUPPORTED_ASYMMETRIC_3RX, "3 Rx"}};
constexpr ValueText<RSFECMode> kRsfecModes[] = {
    {RSFEC_OFF, "OFF"}, {RSFEC_ON, "ON"}, {RSFEC_UNTOUCHED, "Untouched"}};

constexpr const char* kUnknownSpeed = "unknown link speed";
constexpr const char* kUnknownWidth = "unknown link width";

template <typename E>
const char* TextOf(std::span<const ValueText<E>> texts, E value, const char* unknown)
{
    for (const ValueText<E>& entry : texts)
        if (entry.value == value)
            return entry.text;
    return unknown;
}

template <typename E, std::size_t N>
std::map<E, CSafeString> MapOf(const ValueText<E> (&texts)[N])
{
    std::map<E, CSafeString> names;
    for (const ValueText<E>& entry : texts)
        names.emplace(entry.value, CSafeString(entry.text));
    return names;
}

} // namespace

SetupAdapter::Names::Names()
    : m_targetLinkSpeedNames(MapOf(kTargetSpeeds)), m_currentLinkSpeedNames(MapOf(kCurrentSpeeds)),
      m_supportedLinkSpeedNames(MapOf(kLinkModeNamesSupportedSpeeds)), m_targetLinkWidthNames(MapOf(kTargetWidths)),
      m_targetAsymmetricLinkNames(MapOf(kTargetAsymmetries)), m_currentLinkWidthNames(MapOf(kCurrentWidths)),
      m_supportedLinkWidthNames(MapOf(kLinkModeNamesSupportedWidths)),
      m_supportedAsymmetricLinkNames(MapOf(kSupportedAsymmetries)), m_rsfecModeNames(MapOf(kRsfecModes))
{
}

const char* Setup::supportedLinkSpeedString(SupportedLinkSpeed speed)
{
    return TextOf<SupportedLinkSpeed>(kLinkModeNamesSupportedSpeeds, speed, kUnknownSpeed);
}

const char* Setup::targetLinkSpeedString(TargetLinkSpeed speed)
{
    return TextOf<TargetLinkSpeed>(std::span(kTargetSpeeds).first(3), speed, kUnknownSpeed);
}

const char* Setup::currentLinkSpeedString(CurrentLinkSpeed speed)
{
    return TextOf<CurrentLinkSpeed>(kCurrentSpeeds, speed, kUnknownSpeed);
}

const char* Setup::supportedLinkWidthString(SupportedLinkWidth width)
{
    return TextOf<SupportedLinkWidth>(kLinkModeNamesSupportedWidths, width, kUnknownWidth);
}

const char* Setup::targetLinkWidthString(TargetLinkWidth width)
{
    return TextOf<TargetLinkWidth>(kTargetWidths, width, kUnknownWidth);
}

const char* Setup::currentLinkWidthString(CurrentLinkWidth width)
{
    return TextOf<CurrentLinkWidth>(std::span(kCurrentWidths).first(2), width, kUnknownWidth);
}
