#pragma once
// Completion event of asynchronous driver requests. This platform's driver
// completes every request before returning, so each operation is inert; the
// one exception is Complete, through which the driver stand-in hands over a
// request it finished later (a device notification). Nothing else calls it,
// so without one an event stays inert.
#include "buskit/ReturnCode.h"

#include <functional>
#include <mutex>
#include <optional>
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
    explicit CDriverEvent(ZELE_EventType kind) : m_ManualReset(kind == ZELE_EVENT_MANUAL_RESET) {}
    CDriverEvent(const CDriverEvent&) = delete;
    CDriverEvent& operator=(const CDriverEvent&) = delete;
    virtual ~CDriverEvent();

    void Initialize(ZELE_EventType kind);
    void InitializeManualReset(ZELE_EventType) { Initialize(ZELE_EVENT_MANUAL_RESET); }
    void DebugSeeErrorMessage(RETURN_CODE) {}
    RETURN_CODE ResetEvent();
    RETURN_CODE SetEvent() { return RETURN_CODE_SUCCESS; }
    // A signalled event answers its status (an auto-reset event is then no
    // longer signalled); any other answers "not implemented" at once.
    RETURN_CODE WaitOnEvent(unsigned int timeoutMs);
    static RETURN_CODE WaitOnMultipleEvents(const std::vector<CDriverEvent*>& events, unsigned int timeoutMs,
                                            EMultipleWaitCondition condition);
    // The completed request's status through the query, also after a wait took the signal; until reset.
    virtual RETURN_CODE GetStatus(const StatusQuery& query, bool wait);

    void* GetStatusBuffer() { return nullptr; }
    unsigned long GetLengthTransfered() { return 0; }
    void* AsynchHandler() const { return nullptr; }
    void* GetImplStruct() const { return m_pImpl; }

    // The driver stand-in finished the request this event was given with.
    void Complete(RETURN_CODE status);

private:
    std::optional<RETURN_CODE> TakeSignal();

    void* m_pImpl = nullptr;
    bool m_ManualReset = false;
    // Completions may come from the thread the stand-in runs on.
    std::mutex m_Mutex;
    std::optional<RETURN_CODE> m_Completion;
    bool m_Signalled = false;
};
