#pragma once
// The settings store of another organisation and application, opened by name.
#include <memory>
#include <optional>

#include "groundwork/SafeString.h"

class QSettings;

class CThirdPartySettings
{
public:
    CThirdPartySettings(basic_sv_wrapper<char> const& organization, basic_sv_wrapper<char> const& application);
    ~CThirdPartySettings();
    CThirdPartySettings(CThirdPartySettings const&) = delete;
    CThirdPartySettings& operator=(CThirdPartySettings const&) = delete;

    bool IsEmpty() const;
    bool Contains(basic_sv_wrapper<char> const& key) const;
    void SetValue(basic_sv_wrapper<char> const& key, basic_sv_wrapper<char> const& value);
    void SetValue(basic_sv_wrapper<char> const& key, unsigned int value);
    std::optional<CSafeString> ValueStr(basic_sv_wrapper<char> const& key) const;
    std::optional<unsigned int> ValueUInt(basic_sv_wrapper<char> const& key) const;
    void Remove(basic_sv_wrapper<char> const& key);
    void Sync();
    bool StatusGood() const;
    CSafeString OrganizationName() const;
    CSafeString AppName() const;

private:
    std::unique_ptr<QSettings> m_pSettings;
};
