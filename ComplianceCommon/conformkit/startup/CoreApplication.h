#pragma once
// The framework's handles on the front end's Qt application object.
#include <QCoreApplication>
#include <QPalette>

class QWidget;
class UIHelperBase;

// Base of the front ends' implementation objects, which know the real Qt application.
class CCoreApplicationImpl
{
public:
    virtual void ConnectUISignals(UIHelperBase* prompt);
    virtual ~CCoreApplicationImpl() = default;
};

// The graphical implementation holds the QApplication; the graphical front end derives from it
// to connect its prompt dialogs to screen changes.
class CGuiApplicationImpl : public CCoreApplicationImpl
{
public:
    explicit CGuiApplicationImpl(QCoreApplication& application) : m_Application(application) {}
    QCoreApplication& Application() const { return m_Application; }

private:
    QCoreApplication& m_Application;
};

class CCmdLineApplicationImpl : public CCoreApplicationImpl
{
};

class CCoreApplication
{
public:
    explicit CCoreApplication(CCoreApplicationImpl& impl) : m_Impl(impl) {}
    virtual ~CCoreApplication() = default;
    virtual void ConnectUISignals(UIHelperBase* prompt) { m_Impl.ConnectUISignals(prompt); }
    CCoreApplicationImpl& Impl() const { return m_Impl; }

private:
    CCoreApplicationImpl& m_Impl;
};

class CGuiApplication : public CCoreApplication
{
public:
    explicit CGuiApplication(CGuiApplicationImpl& impl) : CCoreApplication(impl) {}
    QPalette GetDefaultPaletteForWidget(QWidget* widget) const;
};

class CCmdLineApplication : public CCoreApplication
{
public:
    explicit CCmdLineApplication(CCmdLineApplicationImpl& impl) : CCoreApplication(impl) {}
};

// The command-line front end's Qt application, with one coarse timer.
class QCoreApplicationWithTimer : public QCoreApplication
{
    Q_OBJECT

public:
    QCoreApplicationWithTimer(int& argc, char** argv) : QCoreApplication(argc, argv) {}
    void StartTimer(int milliseconds);
    void KillTimer();
    void ClearTimer() { m_TimerId = 0; }
    int TimerId() const { return m_TimerId; }

private:
    int m_TimerId = 0;
};
