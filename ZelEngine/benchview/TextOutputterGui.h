#pragma once
// The outputter of the graphical application: moves the buffered log texts into the window's
// rich-text view with their looks, and switches the view between its normal and alert palettes.
#include <chrono>

#include <QElapsedTimer>
#include <QPalette>
#include <QTimer>

#include "conformkit/log/OutputBuffer.h"
#include "conformkit/log/TextOutputter.h"

class QTextEdit;

class TextOutputterGui : public TextOutputter
{
public:
    TextOutputterGui();

    void SetupPalettes();
    void WriteOutput(bool forced);
    bool CanShowOutput() override;
    void Object(QObject* object) override;

    void SetPalette(EPaletteType type);
    void ClearOutput(EPaletteType type);

    QTextEdit* TextEdit() const { return m_textEdit; }
    static QPalette const& NormalPalette() { return m_sNormalPalette; }
    static QPalette const& AlertPalette() { return m_sAlertPalette; }
    // The view's font weight for a format's weight; 400 for one not in the table.
    static int FontWeight(unsigned formatWeight);
    // How long after a write the unforced refreshes the run asks for wait to be written together.
    void FrameInterval(std::chrono::milliseconds interval) { m_frameInterval = interval; }

private:
    void InitPalettes() override { SetupPalettes(); }
    void WriteBufferedText(bool refreshDone) override { WriteOutput(refreshDone); }
    void Refresh(bool forced);

    QTextEdit* m_textEdit = nullptr;
    std::chrono::milliseconds m_frameInterval;
    QElapsedTimer m_sinceWritten;
    QTimer m_frameEnd;

    static QPalette m_sNormalPalette;
    static QPalette m_sAlertPalette;
};
