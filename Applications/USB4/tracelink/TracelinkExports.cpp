#include "tracelink/TracelinkExports.h"

extern "C" int TracelinkDoNothing() { return 1; }
