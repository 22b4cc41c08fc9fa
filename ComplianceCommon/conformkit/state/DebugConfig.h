#pragma once
// CDebugConfigMgr: named debug switches and log filters from the settings group "Debug".
#include <cstdint>
#include <map>

#include "groundwork/SafeString.h"

class CAppSettings;

class CDebugConfigMgr
{
public:
    explicit CDebugConfigMgr(CAppSettings& settings);
    virtual ~CDebugConfigMgr() = default;

    void RefreshDebugConfigSettings(CAppSettings& settings);
    int DoSetting(basic_sv_wrapper<char> const& name, int defaultValue) const;
    int Setting(basic_sv_wrapper<char> const& name) const { return DoSetting(name, 0); }
    bool SettingActive(basic_sv_wrapper<char> const& name) const { return Setting(name) > 0; }
    int LogFilterLevel(basic_sv_wrapper<char> const& name) const { return Setting(name); }
    bool LogFilterActive(basic_sv_wrapper<char> const& name) const { return SettingActive(name); }

private:
    std::map<CSafeString, std::int32_t, std::less<CSafeString>> m_DebugSettings;
};
