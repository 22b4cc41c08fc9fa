#pragma once
// What a chapter 7 test does in a cycle the engine has opened.
#include "fabrictests/timesync/TimeSyncTestFrame.h"

// Runs the row's procedure in cycle `cycle` (from 0); each step's result replaces `status`, the
// status in hand, which an exception leaves as the last step made it.
void RunTimeSyncProcedure(TimeSync& engine, const TimeSyncTestRow& row, unsigned cycle, bool remoteTimeCalc,
                          TEST_STATUS& status);
