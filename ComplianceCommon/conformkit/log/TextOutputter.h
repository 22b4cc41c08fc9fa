#pragma once
// TextOutputter: the front end's output sink (its window view or the console). It owns the
// output buffer that the loggers fill; the front end derives from it and writes the entries out.
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <thread>

#include <QObject>

#include "conformkit/log/OutputBuffer.h"

class TextOutputter : public QObject
{
    Q_OBJECT

public:
    TextOutputter();
    ~TextOutputter() override;

    virtual void InitPalettes() = 0;
    // Writes the buffered entries out; with refreshDone it then emits the signal object's RefreshDone.
    virtual void WriteBufferedText(bool refreshDone) = 0;
    virtual bool CanShowOutput() = 0;
    virtual void Object(QObject* object) { m_pObject = object; }

    static std::shared_mutex* Mutex() { return &m_TextOutputMutex; }
    static bool InMainThread() { return std::this_thread::get_id() == m_MainThread.load(); }
    COutputBuffer* OutputBuffer() const { return m_pOutputBuffer.get(); }
    QObject* Object() const { return m_pObject; }

private:
    std::unique_ptr<COutputBuffer> m_pOutputBuffer;
    QObject* m_pObject = nullptr;

    static std::shared_mutex m_TextOutputMutex;
    static std::atomic<std::thread::id> m_MainThread;
};
