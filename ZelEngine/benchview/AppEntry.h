#pragma once
// The whole life of the graphical application, kept out of main() so tests can reach its parts.
#include <array>

#include <QMetaObject>

#include "conformkit/startup/CoreApplication.h"

class QObject;

// The framework's view of the QApplication; connects each prompt dialog to the screen signals.
class BenchviewApplicationImpl : public CGuiApplicationImpl
{
public:
    using CGuiApplicationImpl::CGuiApplicationImpl;
    void ConnectUISignals(UIHelperBase* prompt) override;
};

// The prompt connections while no main window exists: before it is built and after it is gone.
class CPromptConnections
{
public:
    explicit CPromptConnections(QObject* receiver);
    ~CPromptConnections();
    CPromptConnections(CPromptConnections const&) = delete;
    CPromptConnections& operator=(CPromptConnections const&) = delete;

private:
    std::array<QMetaObject::Connection, 6> m_connections;
};

int BenchviewMain(int argc, char** argv);
