#pragma once

#include "groundwork/SafeString.h"

// An environment switch is on when the variable holds a number other than
// zero, written in decimal, octal (0...), hexadecimal (0x...) or binary (0b...).
bool CheckEnvVar(basic_sv_wrapper<char> const& name);
