#include "fabrictests/procedures/VIFFieldName.h"

#include "conformkit/vif/VIFField.h"

#include <string_view>

bool FieldHasName(const CVIFField& field, const sv_wrapper& name)
{
    return std::string_view(field.m_name) == std::string_view(name.data(), name.size());
}
