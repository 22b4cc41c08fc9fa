#pragma once
// Completion event of asynchronous driver requests. This platform's driver
// completes every request before returning, so each operation is inert.
#include "buskit/ReturnCode.h"

#include <functional>
#include <vector>

enum ZELE_EventType : unsigned int {
    ZELE_EVENT_AUTO_RESET = 0,
    ZELE_EVENT_MANUAL_RESET = 1,
};

enum EMultipleWaitCondition : unsigned int {
    WaitForAny = 0,
    WaitForAll = 1,
};

class CDriverEvent {
public:
    using StatusQuery = std::function<RETURN_CODE(unsigned int, bool)>;

    CDriverEvent() = default;
    explicit CDriverEvent(ZELE_EventType) {}
    CDriverEvent(const CDriverEvent&) = delete;
    CDriverEvent& operator=(const CDriverEvent&) = delete;
    virtual ~CDriverEvent();

    void Initialize(ZELE_EventType) {}
    void InitializeManualReset(ZELE_EventType) {}
    void DebugSeeErrorMessage(RETURN_CODE) {}
    RETURN_CODE ResetEvent() { return RETURN_CODE_SUCCESS; }
    RETURN_CODE SetEvent() { return RETURN_CODE_SUCCESS; }
    RETURN_CODE WaitOnEvent(unsigned int timeoutMs);
    static RETURN_CODE WaitOnMultipleEvents(const std::vector<CDriverEvent*>& events, unsigned int timeoutMs,
                                            EMultipleWaitCondition condition);
    virtual RETURN_CODE GetStatus(const StatusQuery& query, bool wait);

    void* GetStatusBuffer() { return nullptr; }
    unsigned long GetLengthTransfered() { return 0; }
    void* AsynchHandler() const { return nullptr; }
    void* GetImplStruct() const { return m_pImpl; }

private:
    void* m_pImpl = nullptr;
};
