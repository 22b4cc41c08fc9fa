#include "benchview/TextOutputterGui.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <QTextCursor>
#include <QTextEdit>

#include "conformkit/log/LoggerGUI.h"
#include "conformkit/state/AppState.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/input/UIUpdateImpl.h"

QPalette TextOutputterGui::m_sNormalPalette;
QPalette TextOutputterGui::m_sAlertPalette;

namespace {

// The formats' semi-bold is 501; the view knows it as 600.
constexpr std::array<std::pair<unsigned, int>, 9> kFontWeights{{
    {100, 100}, {200, 200}, {300, 300}, {400, 400}, {500, 500}, {501, 600}, {700, 700}, {800, 800}, {900, 900},
}};

// A component above 255 gives the invalid colour.
QBrush BrushOf(ZelColor const& color)
{
    if (color.red > 255 || color.green > 255 || color.blue > 255 || color.alpha > 255)
        return QBrush(QColor());
    return QBrush(QColor(static_cast<int>(color.red), static_cast<int>(color.green), static_cast<int>(color.blue),
                         static_cast<int>(color.alpha)));
}

QTextCharFormat CharFormatFor(QTextCharFormat format, CFormatInfo const& info)
{
    if (info.m_HasColor)
        format.setForeground(BrushOf(info.m_Color));
    else
        format.clearForeground();
    if (info.m_HasBackColor)
        format.setBackground(BrushOf(info.m_BackColor));
    else
        format.clearBackground();
    format.setFontWeight(TextOutputterGui::FontWeight(info.m_FontWeight));
    format.setFontItalic(info.m_Italic);
    format.setUnderlineStyle(info.m_Underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    return format;
}

void AnswerRefresh(bool forced)
{
    if (forced && CAppState::HasQtSignaler())
        emit CAppState::QtSignaler()->RefreshDone();
}

} // namespace

// A quarter of the logger's frame: what is held is mostly written before the run's next forced
// refresh comes, so that one waits for little, and still at most a few hundred writes a second.
TextOutputterGui::TextOutputterGui() : m_frameInterval(ZelLoggerGUI::kFrameInterval / 4)
{
    m_frameEnd.setSingleShot(true);
    QObject::connect(&m_frameEnd, &QTimer::timeout, this, [this] { WriteOutput(false); });
}

int TextOutputterGui::FontWeight(unsigned formatWeight)
{
    for (auto const& [format, font] : kFontWeights)
        if (format == formatWeight)
            return font;
    return 400;
}

void TextOutputterGui::Object(QObject* object)
{
    TextOutputter::Object(object);
    m_textEdit = qobject_cast<QTextEdit*>(object);
    if (object != nullptr)
        QObject::connect(CUIUpdateImpl::GetUIUpdateImpl(), &CUIUpdateImpl::RefreshOutput, this,
                         [this](bool forced) { Refresh(forced); });
}

bool TextOutputterGui::CanShowOutput()
{
    return CAppState::AppStateSet() && CAppState::MainWindow() != nullptr;
}

void TextOutputterGui::SetupPalettes()
{
    if (m_textEdit == nullptr)
        return;
    m_sNormalPalette = m_textEdit->palette();
    m_sNormalPalette.setBrush(QPalette::All, QPalette::Text, QBrush(QColor(0, 0, 0)));
    m_sNormalPalette.setBrush(QPalette::All, QPalette::HighlightedText, QBrush(QColor(255, 255, 255)));
    m_sNormalPalette.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(240, 240, 240)));
    m_sNormalPalette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QColor(0, 120, 212)));
    m_sAlertPalette = m_textEdit->palette();
    m_sAlertPalette.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(255, 255, 0)));
}

void TextOutputterGui::SetPalette(EPaletteType type)
{
    if (m_textEdit != nullptr)
        m_textEdit->setPalette(type == PaletteAlternative ? m_sAlertPalette : m_sNormalPalette);
}

void TextOutputterGui::ClearOutput(EPaletteType type)
{
    if (m_textEdit == nullptr)
        return;
    m_textEdit->setCurrentCharFormat(QTextCharFormat());
    m_textEdit->clear();
    SetPalette(type);
}

// The run thread asks for a refresh after nearly every service call, and a write into the view
// costs more than the call. Within a frame of the last write an unforced refresh leaves the text in
// the buffer, and at the frame's end one write takes all of it; forced ones are written at once.
void TextOutputterGui::Refresh(bool forced)
{
    auto const sinceWritten = std::chrono::milliseconds(m_sinceWritten.isValid() ? m_sinceWritten.elapsed() : 0);
    if (forced || !m_sinceWritten.isValid() || sinceWritten >= m_frameInterval)
        WriteOutput(forced);
    else if (!m_frameEnd.isActive())
        m_frameEnd.start(m_frameInterval - sinceWritten);
}

void TextOutputterGui::WriteOutput(bool forced)
{
    if (m_textEdit == nullptr || !CanShowOutput())
        return;
    COutputBuffer::DataTable* list = OutputBuffer()->GetText();
    if (list == nullptr || list->empty()) {
        AnswerRefresh(forced);
        COutputBuffer::DeleteDataTable(list);
        return;
    }
    // Never wait for the lock here: the run thread may hold it while it waits for this refresh.
    std::shared_lock lock(*Mutex(), std::try_to_lock);

    QTextCursor cursor = m_textEdit->textCursor();
    int const position = cursor.position();
    bool const atEnd = cursor.atEnd();
    cursor.beginEditBlock();
    for (CFormattedText const& entry : *list) {
        QTextCharFormat const format = CharFormatFor(m_textEdit->currentCharFormat(), entry.m_Format);
        if (entry.m_Palette != PaletteUnchanged)
            SetPalette(entry.m_Palette);
        if (entry.m_pText == nullptr)
            continue;
        if (!atEnd)
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromStdString(*entry.m_pText), format);
    }
    cursor.endEditBlock();
    if (atEnd) {
        m_textEdit->moveCursor(QTextCursor::End);
        m_textEdit->ensureCursorVisible();
    } else {
        cursor.setPosition(position);
        m_textEdit->setTextCursor(cursor);
    }
    if (lock.owns_lock())
        lock.unlock();
    AnswerRefresh(forced);
    COutputBuffer::DeleteDataTable(list);
    m_sinceWritten.start();
}
