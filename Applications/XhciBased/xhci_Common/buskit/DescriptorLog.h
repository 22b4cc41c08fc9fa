#pragma once
// Writes a descriptor range to the log, in the commented dump form.
#include "buskit/DescriptorRange.h"

// title may be empty; then only the listing is written.
void ZelHelper_LogDescriptor(const CDescriptorRange& range, const char* title);
