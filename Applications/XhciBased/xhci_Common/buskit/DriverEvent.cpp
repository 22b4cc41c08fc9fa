#include "buskit/DriverEvent.h"

CDriverEvent::~CDriverEvent() = default;

void CDriverEvent::Initialize(ZELE_EventType kind)
{
    std::lock_guard lock(m_Mutex);
    m_ManualReset = kind == ZELE_EVENT_MANUAL_RESET;
    m_Completion.reset();
    m_Signalled = false;
}

RETURN_CODE CDriverEvent::ResetEvent()
{
    std::lock_guard lock(m_Mutex);
    m_Completion.reset();
    m_Signalled = false;
    return RETURN_CODE_SUCCESS;
}

void CDriverEvent::Complete(RETURN_CODE status)
{
    std::lock_guard lock(m_Mutex);
    m_Completion = status;
    m_Signalled = true;
}

std::optional<RETURN_CODE> CDriverEvent::TakeSignal()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Signalled)
        return std::nullopt;
    if (!m_ManualReset)
        m_Signalled = false;
    return m_Completion;
}

RETURN_CODE CDriverEvent::WaitOnEvent(unsigned int)
{
    return TakeSignal().value_or(RETURN_CODE_NOT_IMPLEMENTED);
}

RETURN_CODE CDriverEvent::WaitOnMultipleEvents(const std::vector<CDriverEvent*>&, unsigned int, EMultipleWaitCondition)
{
    return RETURN_CODE_NOT_IMPLEMENTED;
}

RETURN_CODE CDriverEvent::GetStatus(const StatusQuery& query, bool wait)
{
    std::optional<RETURN_CODE> completion;
    {
        std::lock_guard lock(m_Mutex);
        completion = m_Completion;
    }
    if (!completion)
        return RETURN_CODE_NOT_IMPLEMENTED;
    return query ? query(*completion, wait) : *completion;
}
