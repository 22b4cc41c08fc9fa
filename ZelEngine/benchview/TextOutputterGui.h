#pragma once
// The outputter of the graphical application: moves the buffered log texts into the window's
// rich-text view with their looks, and switches the view between its normal and alert palettes.
#include <QPalette>

#include "conformkit/log/OutputBuffer.h"
#include "conformkit/log/TextOutputter.h"

class QTextEdit;

class TextOutputterGui : public TextOutputter
{
public:
    TextOutputterGui() = default;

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

private:
    void InitPalettes() override { SetupPalettes(); }
    void WriteBufferedText(bool refreshDone) override { WriteOutput(refreshDone); }

    QTextEdit* m_textEdit = nullptr;

    static QPalette m_sNormalPalette;
    static QPalette m_sAlertPalette;
};
