#include "benchcmd/TextOutputterConsole.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/input/UIUpdateImpl.h"
#include "groundwork/TerminalJob.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unistd.h>

namespace {

void ReportRefreshDone(bool refreshDone)
{
    // The signal object outlives the application state at shut-down.
    if (refreshDone && CAppState::HasQtSignaler())
        emit CAppState::m_Signaler->RefreshDone();
}

// Each piece is copied here before it is written; kept for the process.
std::string& PieceText()
{
    static std::string text;
    return text;
}

} // namespace

TextOutputterConsole::TextOutputterConsole()
{
    connect(CUIUpdateImpl::GetUIUpdateImpl(), &CUIUpdateImpl::RefreshOutput, this,
            &TextOutputterConsole::WriteBufferedText, Qt::AutoConnection);
}

void TextOutputterConsole::WriteBufferedText(bool refreshDone)
{
    // Looked at whenever the run shows something, so that a terminal found gone later is judged by
    // the foreground or background (fg, bg) the run was last in, not by the one it began in.
    static_cast<void>(terminal_job::MayUse(STDIN_FILENO));
    COutputBuffer::DataTable* pieces = OutputBuffer()->GetText();
    if (pieces == nullptr || pieces->empty()) {
        ReportRefreshDone(refreshDone);
        COutputBuffer::DeleteDataTable(pieces);
        std::fflush(stdout);
        return;
    }

    {
        // Never wait for a writer: that would stall the main thread's event loop.
        std::shared_lock lock(*TextOutputter::Mutex(), std::try_to_lock);
        std::string& text = PieceText();
        for (const CFormattedText& piece : *pieces) {
            if (!piece.m_pText)
                continue;
            if (piece.m_Format == ZelLogger::m_sDefaultInfoFormat)
                text.assign(*piece.m_pText);
            else
                text.assign(RichText(piece.m_Format, sv_wrapper(*piece.m_pText), false).get());
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
    }
    ReportRefreshDone(refreshDone);
    COutputBuffer::DeleteDataTable(pieces);
    std::fflush(stdout);
}
