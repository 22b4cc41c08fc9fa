#include "groundwork/UIHelperBase.h"

#include <mutex>
#include <string>

std::atomic<EUserInputState> UIHelperBase::m_UserInputState{EUserInputState::Initial};

CQtSignaler*& UIHelperBase::QtSignaler(CQtSignaler& signaler)
{
    m_UISignaler = &signaler;
    return m_UISignaler;
}

const char*& UIHelperBase::AppName(sv_wrapper const& name)
{
    // Lives until the process ends, as dialogs may show it until then.
    static std::string kept;
    static std::once_flag once;
    std::call_once(once, [&name] {
        if (name.data() && name.size())
            kept.assign(name.data(), name.size());
        m_AppName = kept.c_str();
    });
    return m_AppName;
}

std::atomic<EUserInputState>& UIHelperBase::UserInputState()
{
    return m_UserInputState;
}

std::atomic<EUserInputState>& UIHelperBase::UserInputState(EUserInputState state)
{
    m_UserInputState = state;
    return m_UserInputState;
}
