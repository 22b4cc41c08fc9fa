#pragma once
#include "groundwork/SafeString.h"

// The application's name and version ("<name> v1.8.1.0") without the log's current indent,
// which belongs to the log and not to the version: the remote version file is compared with
// it and traces record it.
CSafeString AppVersionText();
