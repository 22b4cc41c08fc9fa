#pragma once

#include "groundwork/QtSignaler.h"
#include "groundwork/UIEnums.h"

#include <atomic>

// What every prompt dialog and the front ends share: the signal object, the
// application name shown as the dialogs' title, and the state of the prompt
// that is open or was last closed.
class UIHelperBase
{
public:
    virtual ~UIHelperBase() = default;

    // Registered once at start-up, before any other thread runs.
    static CQtSignaler*& QtSignaler(CQtSignaler& signaler);
    // Only the first call keeps its name; an invalid or empty view gives "".
    static const char*& AppName(sv_wrapper const& name);
    static std::atomic<EUserInputState>& UserInputState();
    static std::atomic<EUserInputState>& UserInputState(EUserInputState state);

    inline static CQtSignaler* m_UISignaler = nullptr;
    inline static const char* m_AppName = "";
    static std::atomic<EUserInputState> m_UserInputState;
};
