#pragma once

#include "groundwork/CustomUniquePtr.h"

#include <cstdint>

class COSVersionInfoImpl;

// The version of the running operating system, as Qt reports it; taken once
// when the library is loaded.
class COSVersionInfo
{
public:
    COSVersionInfo();

    std::int32_t Major() const;
    std::int32_t Minor() const;
    std::int32_t Patch() const;

private:
    custom_unique_ptr<COSVersionInfoImpl> m_Impl;
};
