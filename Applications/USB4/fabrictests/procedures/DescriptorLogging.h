#pragma once
// The BOS descriptor set and every configuration descriptor of the USB4
// helper's selected device, as hex dumps, when the log verbosity includes level.
#include "conformkit/log/LogTypes.h"

void LogFullDescriptors(ELogLevel level);
