#include "conformkit/state/DebugConfig.h"

#include "conformkit/state/AppSettings.h"
#include "groundwork/TextFunctions.h"

CDebugConfigMgr::CDebugConfigMgr(CAppSettings& settings) { RefreshDebugConfigSettings(settings); }

void CDebugConfigMgr::RefreshDebugConfigSettings(CAppSettings& settings)
{
    for (CSafeString const& key : settings.GetChildKeys("Debug")) {
        std::uint64_t value = 0;
        if (settings.DoGetAppSettingInt(CSafeString("Debug/") + key, value, ScopeUserApplication, 10))
            m_DebugSettings.insert_or_assign(ToLower(key), static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
}

int CDebugConfigMgr::DoSetting(basic_sv_wrapper<char> const& name, int defaultValue) const
{
    auto found = m_DebugSettings.find(ToLower(name));
    return found == m_DebugSettings.end() ? defaultValue : found->second;
}
