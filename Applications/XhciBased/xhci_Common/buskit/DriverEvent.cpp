#include "buskit/DriverEvent.h"

CDriverEvent::~CDriverEvent() = default;

void CDriverEvent::Initialize(ZELE_EventType kind)
{
    std::lock_guard lock(m_Mutex);
    m_ManualReset = kind == ZELE_EVENT_MANUAL_RESET;
    m_Completion.reset();
}

RETURN_CODE CDriverEvent::ResetEvent()
{
    std::lock_guard lock(m_Mutex);
    m_Completion.reset();
    return RETURN_CODE_SUCCESS;
}

void CDriverEvent::Complete(RETURN_CODE status)
{
    std::lock_guard lock(m_Mutex);
    m_Completion = status;
}

std::optional<RETURN_CODE> CDriverEvent::TakeCompletion(bool consume)
{
    std::lock_guard lock(m_Mutex);
    const std::optional<RETURN_CODE> completion = m_Completion;
    if (consume && !m_ManualReset)
        m_Completion.reset();
    return completion;
}

RETURN_CODE CDriverEvent::WaitOnEvent(unsigned int)
{
    return TakeCompletion(true).value_or(RETURN_CODE_NOT_IMPLEMENTED);
}

RETURN_CODE CDriverEvent::WaitOnMultipleEvents(const std::vector<CDriverEvent*>&, unsigned int, EMultipleWaitCondition)
{
    return RETURN_CODE_NOT_IMPLEMENTED;
}

RETURN_CODE CDriverEvent::GetStatus(const StatusQuery& query, bool wait)
{
    const std::optional<RETURN_CODE> completion = TakeCompletion(false);
    if (!completion)
        return RETURN_CODE_NOT_IMPLEMENTED;
    return query ? query(*completion, wait) : *completion;
}
