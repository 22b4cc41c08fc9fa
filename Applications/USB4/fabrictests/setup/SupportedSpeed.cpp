#include "fabrictests/setup/SupportedSpeed.h"

#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace {

struct SpeedTranslation
{
    SetupAdapter::SupportedLinkSpeed supported;
    SetupAdapter::TargetLinkSpeed target;
};
constexpr SpeedTranslation kSupportedToTarget[] = {
    {SetupAdapter::SUPPORTED_SPEED_GEN2, SetupAdapter::TARGET_SPEED_GEN2},
    {SetupAdapter::SUPPORTED_SPEED_GEN3, SetupAdapter::TARGET_SPEED_GEN3},
    {SetupAdapter::SUPPORTED_SPEED_GEN4, SetupAdapter::TARGET_SPEED_GEN4},
};

} // namespace

SetupAdapter::TargetLinkSpeed FirstSupportedTargetSpeed(const std::vector<SetupAdapter::SupportedLinkSpeed>& speeds)
{
    const int first = speeds.empty() ? 0 : static_cast<int>(speeds.front());
    for (const SpeedTranslation& row : kSupportedToTarget)
        if (static_cast<int>(row.supported) == first)
            return row.target;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\nUndefined value for Max Supported Link Speed: %d", first);
}
