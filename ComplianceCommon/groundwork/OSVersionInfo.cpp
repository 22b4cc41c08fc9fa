#include "groundwork/OSVersionInfo.h"

#include <QOperatingSystemVersion>

class COSVersionInfoImpl
{
public:
    static const QOperatingSystemVersion m_OSVersion;
};

const QOperatingSystemVersion COSVersionInfoImpl::m_OSVersion = QOperatingSystemVersion::current();

COSVersionInfo::COSVersionInfo()
    : m_Impl(make_custom_unique<COSVersionInfoImpl>())
{
}

std::int32_t COSVersionInfo::Major() const
{
    return COSVersionInfoImpl::m_OSVersion.majorVersion();
}

std::int32_t COSVersionInfo::Minor() const
{
    return COSVersionInfoImpl::m_OSVersion.minorVersion();
}

std::int32_t COSVersionInfo::Patch() const
{
    return COSVersionInfoImpl::m_OSVersion.microVersion();
}
