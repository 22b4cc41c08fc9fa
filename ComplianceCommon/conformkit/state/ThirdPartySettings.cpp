#include "conformkit/state/ThirdPartySettings.h"

#include <QSettings>

#include "groundwork/QtText.h"

CThirdPartySettings::CThirdPartySettings(basic_sv_wrapper<char> const& organization,
                                         basic_sv_wrapper<char> const& application)
    : m_pSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, ToQString(organization),
                                              ToQString(application)))
{
}

CThirdPartySettings::~CThirdPartySettings() = default;

bool CThirdPartySettings::IsEmpty() const { return m_pSettings->allKeys().isEmpty(); }
bool CThirdPartySettings::Contains(basic_sv_wrapper<char> const& key) const { return m_pSettings->contains(ToQString(key)); }
void CThirdPartySettings::SetValue(basic_sv_wrapper<char> const& key, basic_sv_wrapper<char> const& value)
{
    m_pSettings->setValue(ToQString(key), ToQString(value));
}
void CThirdPartySettings::SetValue(basic_sv_wrapper<char> const& key, unsigned int value)
{
    m_pSettings->setValue(ToQString(key), value);
}

std::optional<CSafeString> CThirdPartySettings::ValueStr(basic_sv_wrapper<char> const& key) const
{
    QVariant value = m_pSettings->value(ToQString(key));
    if (!value.isValid())
        return std::nullopt;
    return ToSafeString(value.toString());
}

std::optional<unsigned int> CThirdPartySettings::ValueUInt(basic_sv_wrapper<char> const& key) const
{
    QVariant value = m_pSettings->value(ToQString(key));
    bool ok = false;
    unsigned int number = value.toUInt(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
}

void CThirdPartySettings::Remove(basic_sv_wrapper<char> const& key) { m_pSettings->remove(ToQString(key)); }
void CThirdPartySettings::Sync() { m_pSettings->sync(); }
bool CThirdPartySettings::StatusGood() const { return m_pSettings->status() == QSettings::NoError; }
CSafeString CThirdPartySettings::OrganizationName() const { return ToSafeString(m_pSettings->organizationName()); }
CSafeString CThirdPartySettings::AppName() const { return ToSafeString(m_pSettings->applicationName()); }
