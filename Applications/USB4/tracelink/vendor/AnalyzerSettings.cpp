#include "tracelink/vendor/AnalyzerSettings.h"

#include <filesystem>

#include "conformkit/startup/LibWrapper.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

const std::array<std::string_view, 2> VNAME_ANALYZER_IP_ADDRESS = {"AnalyzerIP", "ip"};
const std::array<std::string_view, 2> VNAME_ANALYZER_PORT = {"AnalyzerPort", "port"};

namespace analyzersettings {

CSafeString AbsoluteKey(const char* name)
{
    return MakePath({"HKEY_LOCAL_MACHINE", "Software/Norvane/Quorren", name}, std::filesystem::path::generic_format);
}

std::optional<std::uint64_t> AbsoluteInteger(const char* name)
{
    std::uint64_t value = 0;
    if (!CAppState::AppSettings()->DoGetAppSettingInt(AbsoluteKey(name), value, ScopeAbsolute, 10))
        return std::nullopt;
    return value;
}

std::optional<CSafeString> FirstFound(const std::array<std::string_view, 2>& names)
{
    for (const std::string_view name : names) {
        CSafeString value;
        if (CAppState::AppSettings()->GetAppSetting(name, value, ScopeUserApplication))
            return value;
    }
    return std::nullopt;
}

CSocketBudget SocketBudget()
{
    CSocketBudget budget;
    if (const auto timeout = AbsoluteInteger(kSocketTimeout); timeout && *timeout > 0)
        budget.m_AttemptTimeout = std::chrono::milliseconds(*timeout);
    if (const auto attempts = AbsoluteInteger(kSocketAttempts); attempts && *attempts > 0)
        budget.m_Attempts = static_cast<unsigned>(*attempts);
    return budget;
}

CSafeString ExerciserAccessString()
{
    CSafeString value;
    if (CAppState::AppSettings()->GetAppSetting(AbsoluteKey(kExerciserAccessString), value, ScopeAbsolute) &&
        !value.empty())
        return value;
    return kDefaultExerciserAccessString;
}

} // namespace analyzersettings
