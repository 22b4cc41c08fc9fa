#pragma once

#include "groundwork/QtText.h"

// A caller's text counts as given when its view refers to a string that is not empty.
bool IsSupplied(sv_wrapper const& text);

// The view's text, or the fallback when the view is not supplied.
QString TextOr(sv_wrapper const& text, char const* fallback);
