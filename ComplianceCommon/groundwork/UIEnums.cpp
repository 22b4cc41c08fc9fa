#include "groundwork/UIEnums.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 7> kUserInputStateNames = {
    "Initial",
    "Active",
    "Closed User Accepted",
    "Closed User Rejected",
    "Timed Out",
    "Closed In Software",
    "Creation Failed",
};

} // namespace

std::string_view UserInputStateName(EUserInputState state)
{
    const auto index = static_cast<std::size_t>(state);
    if (index >= kUserInputStateNames.size())
        return "Unknown";
    return kUserInputStateNames[index];
}
