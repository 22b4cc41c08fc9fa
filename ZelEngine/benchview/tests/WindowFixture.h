#pragma once
// A real graphical application state in the test process: the graphical logger, prompt object
// and outputter, a settings store on the sandboxed home, and a working folder of suites.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QVariant>

#include "conformkit/log/LoggerGUI.h"
#include "conformkit/startup/CoreApplication.h"

class QTimer;
class QWidget;
class TextOutputterGui;
class ZelApp;

namespace bvtest {

inline constexpr char const* kAppName = "BenchviewTest";

// The Qt application of the test process, made on first use.
void EnsureApplication();

// A user setting of the test application, written before the window reads it.
void SetSetting(QString const& key, QVariant const& value);
void RemoveSetting(QString const& key);

// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(std::function<bool()> const& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Answers every modal window (prompt, dialog or message box) that shows while it lives; the
// timer fires inside the modal's own event loop, so a test never waits on a nested loop.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> action);
    ~ModalAnswerer();
    ModalAnswerer(ModalAnswerer const&) = delete;
    ModalAnswerer& operator=(ModalAnswerer const&) = delete;

    int Count() const { return m_Count; }

private:
    std::function<void(QWidget*)> m_Action;
    std::unique_ptr<QTimer> m_Timer;
    int m_Count = 0;
    bool m_Answering = false;
};

// The usual answer: accept the dialog.
void AcceptModal(QWidget* modal);

// A fresh folder holding the suite schema, made the working folder for the fixture's life.
class SuiteFolder
{
public:
    SuiteFolder();
    ~SuiteFolder();
    SuiteFolder(SuiteFolder const&) = delete;
    SuiteFolder& operator=(SuiteFolder const&) = delete;

    void Add(std::string const& fileName, std::string const& text) const;
    void AddDemoSuite(std::string const& fileName = "DemoSuite.daduvuvi") const;
    // A test library the folder's suites may name.
    void AddLibrary(std::filesystem::path const& library) const;
    std::filesystem::path const& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
    std::filesystem::path m_Previous;
};

// A suite of the demo library with the given body.
std::string DemoSuite(std::string const& name, std::string const& body, std::string const& extraRoot = "");

class GuiAppState
{
public:
    // With the graphical logger, or the one given.
    explicit GuiAppState(std::unique_ptr<ZelLoggerGUI> logger = nullptr);
    ~GuiAppState();
    GuiAppState(GuiAppState const&) = delete;
    GuiAppState& operator=(GuiAppState const&) = delete;

    TextOutputterGui& Outputter() const { return *m_Outputter; }

private:
    std::unique_ptr<CGuiApplicationImpl> m_Impl;
    std::unique_ptr<CGuiApplication> m_Application;
    std::unique_ptr<TextOutputterGui> m_Outputter;
};

// A file's whole text; empty when it cannot be read.
std::string FileText(std::filesystem::path const& path);

// The text of the window's output view.
QString OutputText(ZelApp& window);

template <typename Widget>
Widget* Child(ZelApp& window, char const* name);

} // namespace bvtest

#include "WindowFixture.inl"
