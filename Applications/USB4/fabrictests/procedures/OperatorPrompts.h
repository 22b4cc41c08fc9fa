#pragma once
// Prompts to the operator, the set-up reminder, the one-minute wait, the
// Thunderbolt 3 router IDs, and the report entries about the xHCI device
// under test.
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SvWrapper.h"

// A modal message with one button.
void showMessageWindow(sv_wrapper message, sv_wrapper buttonText);
// True when the operator chose the true button.
bool showPassFailWindow(sv_wrapper question, sv_wrapper trueText, sv_wrapper falseText);
// Asks the operator to cable the set-up of the type.
void PromptForSetup(SETUP_TYPE type, AnalyzerUsageType usage);
// 60 one-second waits with a dot each.
void sleepForOneMinute();
// True for the listed Thunderbolt 3 router device IDs (exact match).
bool isTBT3RouterID(unsigned int deviceId);
// "Device-Speed" and "Topology" report entries, and the full descriptors.
void LogDeviceInfo();
