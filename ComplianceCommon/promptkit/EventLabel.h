#pragma once

#include "groundwork/SafeString.h"

#include <QEvent>

// Name of a Qt event type for trace output; empty for user types and values Qt does not name.
CSafeString GetEventLabel(QEvent::Type type);
