#pragma once
// Whether a VIF field has a given name: the same length and the same bytes.
#include "groundwork/SvWrapper.h"

class CVIFField;

bool FieldHasName(const CVIFField& field, const sv_wrapper& name);
