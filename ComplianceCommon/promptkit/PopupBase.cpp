/*
 * Builds the prompt window that derived dialogs fill in, and carries it from construction to the
 * published answer. The constructor applies colours, texts and buttons; showing settles the widths
 * and may restore the place the user chose. An answer, a rejection or the timeout ends in the
 * accepted or rejected handler, which records the position, stops the timers and publishes the
 * final input state. The parent window, the moved flag and the offset are static, so one prompt
 * hands its position to the next.
 */
#include "promptkit/PopupBase.h"

#include "groundwork/Clock.h"
#include "internal/PopupBaseForm.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

// Shared by the prompts and not owned; a prompt takes it as its Qt parent at construction, and
// null means there is no main window.
QWidget* ZelPopupBase::m_ParentWindow = nullptr;
bool ZelPopupBase::m_PopupMoved = false;
QPoint ZelPopupBase::m_OffsetFromParentWindow;

namespace {

struct PaletteColour
{
    QPalette::ColorRole role;
    // Needs no alpha, since QColor::fromRgb ignores it and makes the colour opaque.
    QRgb colour;
};

constexpr std::array kPromptPalette{
    PaletteColour{QPalette::WindowText, 0x000000},
    PaletteColour{QPalette::ButtonText, 0x000000},
    PaletteColour{QPalette::Text, 0x000000},
    PaletteColour{QPalette::HighlightedText, 0xFFFFFF},
    PaletteColour{QPalette::Window, 0xF0F0F0},
    PaletteColour{QPalette::Button, 0xF0F0F0},
    PaletteColour{QPalette::Base, 0xFFFFFF},
    PaletteColour{QPalette::Highlight, 0x0078D4},
};

// Emphases without an entry (none, or an unknown value) show no icon.
constexpr std::array<std::pair<EUIEmphasis, QStyle::StandardPixmap>, 4> kEmphasisIcons{{
    {EUIEmphasis::Information, QStyle::SP_MessageBoxInformation},
    {EUIEmphasis::Warning, QStyle::SP_MessageBoxWarning},
    {EUIEmphasis::Critical, QStyle::SP_MessageBoxCritical},
    {EUIEmphasis::Question, QStyle::SP_MessageBoxQuestion},
}};

QPixmap EmphasisPixmap(QStyle* style, EUIEmphasis emphasis)
{
    for (const auto& [value, icon] : kEmphasisIcons)
    {
        if (value == emphasis)
        {
            const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
            return style->standardIcon(icon).pixmap(size, size);
        }
    }
    return QPixmap();
}

// Top-left corner in global coordinates: the frame's for a window, the
// widget's own otherwise.
QPoint GlobalTopLeft(QWidget const* widget)
{
    return widget->isWindow() ? widget->frameGeometry().topLeft() : widget->mapToGlobal(QPoint(0, 0));
}

// Qt's timers run in real time; the process clock says how long a span of its
// time lasts in real time, so a faster test clock shortens the prompts too.
std::chrono::milliseconds RealInterval(std::uint32_t clockMs)
{
    using std::chrono::milliseconds;
    const auto real = Clock::Source().real_length(milliseconds(clockMs));
    // Rounding up keeps a positive span from becoming a zero interval: 0.4 ms gives 1 ms.
    const auto rounded = std::chrono::ceil<milliseconds>(real);
    // The upper bound keeps the interval within an int: a real span of 3000000000 ms is cut to
    // 2147483647 ms.
    return std::clamp(rounded, milliseconds(0), milliseconds(std::numeric_limits<int>::max()));
}

QString CountdownText(std::uint32_t remainingMs)
{
    // Fractions are dropped: 1999 ms reads as 1 second and 2500 ms as 2 seconds.
    const std::uint32_t seconds = remainingMs / 1000;
    return QString::asprintf("Closing in %d second%s...", static_cast<int>(seconds), seconds == 1 ? "" : "s");
}

} // namespace

ZelPopupBase::ZelPopupBase(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                           sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                           EUIEmphasis emphasis, gui::EAbortPromptState showAbortTestSuitePrompt,
                           sv_wrapper const& abortTestSuitePromptText)
    : QDialog(m_ParentWindow)
    , m_Form(std::make_unique<Ui_ZelPopupBase>())
    , m_Timeout(timeout)
    , m_RemainingTime(timeout)
    , m_UIMode(mode)
{
    ApplyPalette();
    UpdateScreenConnect();
    // The input counts as pending until the accepted or rejected handler replaces this state.
    UIHelperBase::UserInputState(EUserInputState::Active);

    Ui_ZelPopupBase& form = *m_Form;
    form.setupUi(this);
    connect(this, &QDialog::accepted, this, &ZelPopupBase::on_ZelPopupBase_accepted);
    connect(this, &QDialog::rejected, this, &ZelPopupBase::on_ZelPopupBase_rejected);
    connect(form.dialogButtons, &QDialogButtonBox::clicked, this, &ZelPopupBase::on_dialogButtons_clicked);
    connect(form.testSuiteAbortButton, &QPushButton::clicked, this, &ZelPopupBase::on_testSuiteAbortButton_clicked);

    setWindowTitle(QString::fromUtf8(UIHelperBase::m_AppName ? UIHelperBase::m_AppName : ""));

    QPushButton* cancel = form.dialogButtons->button(QDialogButtonBox::Cancel);
    cancel->setText(TextOr(rejectPromptText, "Cancel"));
    cancel->setEnabled(true);

    // The conditional state normally arrives resolved; left as it is, it shows
    // the button only for prompts with a main window.
    const bool showAbort = showAbortTestSuitePrompt == gui::EAbortPromptState::Show ||
                           (showAbortTestSuitePrompt == gui::EAbortPromptState::ShowIfModalAndExecuting &&
                            m_ParentWindow != nullptr);
    form.testSuiteAbortButton->setVisible(showAbort);
    if (showAbort)
        form.testSuiteAbortButton->setText(TextOr(abortTestSuitePromptText, "Abort"));

    QPushButton* ok = form.dialogButtons->button(QDialogButtonBox::Ok);
    // This class does not enable Ok again, so a derived dialog has to, as the integer prompt does
    // in UpdateWorkingString.
    ok->setEnabled(false);
    ok->setText(TextOr(acceptPromptText, "Ok"));
    // Enter answers through Ok whatever order the platform gives the buttons;
    // while Ok is disabled Enter does nothing.
    ok->setDefault(true);

    form.messageBoxIcon->setPixmap(EmphasisPixmap(style(), emphasis));

    m_MessageText = CSafeString(text);
    form.infoText->setText(ToQString(m_MessageText));

    // With an abort or an application exit already under way, the button keeps its visibility but
    // cannot be pressed.
    if (ZelUserAbort::UserAbortRequested() || ZelAppExitException::ExceptionThrown())
        form.testSuiteAbortButton->setEnabled(false);

    if (!HasTimeout())
        form.countdown->hide();

    form.specialWidgetsLayout->setAlignment(form.buttonsSubFrame, Qt::AlignLeft);
    form.specialWidgetsLayout->setAlignment(form.countdown, Qt::AlignLeft);
}

ZelPopupBase::~ZelPopupBase() = default;

void ZelPopupBase::ApplyPalette()
{
    QPalette palette = this->palette();
    for (const PaletteColour& entry : kPromptPalette)
        palette.setBrush(QPalette::All, entry.role, QBrush(QColor::fromRgb(entry.colour), Qt::SolidPattern));
    setPalette(palette);
}

// Replaces the shared parent; null or an object that is not a widget clears it. The result refers
// to the static member itself, so assigning through it changes the parent of later prompts.
QWidget*& ZelPopupBase::ParentWindow(QObject* window)
{
    m_ParentWindow = qobject_cast<QWidget*>(window);
    return m_ParentWindow;
}

void ZelPopupBase::ResetPosition()
{
    // With the flag cleared, showEvent ignores the offset and leaves the placement to Qt.
    m_PopupMoved = false;
    m_OffsetFromParentWindow = QPoint(0, 0);
}

QPoint ZelPopupBase::OffsetFromMain()
{
    return m_OffsetFromParentWindow;
}

void ZelPopupBase::UpdateScreenConnect()
{
    // Without this, a repeated call would connect the slots twice or leave them tied to the former
    // screen. Disconnecting an entry that was never connected does no harm.
    for (QMetaObject::Connection& connection : m_ScreenConnections)
        disconnect(connection);

    QScreen* current = screen();
    if (current == nullptr)
        return;
    // The list must match the size of m_ScreenConnections, so a further signal needs a larger
    // array.
    m_ScreenConnections = {
        connect(current, &QScreen::physicalDotsPerInchChanged, this, &ZelPopupBase::on_physicalDotsPerInchChanged),
        connect(current, &QScreen::logicalDotsPerInchChanged, this, &ZelPopupBase::on_logicalDotsPerInchChanged),
        connect(current, &QScreen::orientationChanged, this, &ZelPopupBase::on_orientationChanged),
        connect(current, &QScreen::primaryOrientationChanged, this, &ZelPopupBase::on_primaryOrientationChanged),
        connect(current, &QScreen::physicalSizeChanged, this, &ZelPopupBase::on_physicalSizeChanged),
        connect(current, &QScreen::virtualGeometryChanged, this, &ZelPopupBase::on_virtualGeometryChanged),
        connect(current, &QScreen::availableGeometryChanged, this, &ZelPopupBase::on_availableGeometryChanged),
        connect(current, &QScreen::geometryChanged, this, &ZelPopupBase::on_geometryChanged),
        connect(current, &QScreen::refreshRateChanged, this, &ZelPopupBase::on_refreshRateChanged),
    };
}

void ZelPopupBase::RepaintFrame()
{
    update();
}

void ZelPopupBase::on_primaryScreenChanged(QScreen*)
{
    RepaintFrame();
    // The window may now be on another screen, so the links are rebuilt for the current one.
    UpdateScreenConnect();
    adjustSize();
}

void ZelPopupBase::on_screenAdded(QScreen* screen)
{
    on_primaryScreenChanged(screen);
}

void ZelPopupBase::on_screenRemoved(QScreen* screen)
{
    on_primaryScreenChanged(screen);
}

void ZelPopupBase::on_physicalDotsPerInchChanged(double) { RepaintFrame(); }
void ZelPopupBase::on_logicalDotsPerInchChanged(double) { RepaintFrame(); }
void ZelPopupBase::on_orientationChanged(Qt::ScreenOrientation) { RepaintFrame(); }
void ZelPopupBase::on_primaryOrientationChanged(Qt::ScreenOrientation) { RepaintFrame(); }
void ZelPopupBase::on_physicalSizeChanged(QSizeF) { RepaintFrame(); }
void ZelPopupBase::on_availableGeometryChanged(QRect) { RepaintFrame(); }
void ZelPopupBase::on_geometryChanged(QRect) { RepaintFrame(); }
void ZelPopupBase::on_refreshRateChanged(double) {}

void ZelPopupBase::on_virtualGeometryChanged(QRect)
{
    RepaintFrame();
    adjustSize();
}

// Meant for a prompt with a timeout, and for one call: KillTimers skips prompts without a timeout,
// and a second call would overwrite the ids of timers still running.
void ZelPopupBase::InitPopupTimers()
{
    m_CountdownTimerId = startTimer(RealInterval(1000), Qt::PreciseTimer);
    m_TimeoutTimerId = startTimer(RealInterval(m_Timeout), Qt::PreciseTimer);
    ShowCountdown();
}

void ZelPopupBase::ShowCountdown()
{
    m_Form->countdown->setText(CountdownText(m_RemainingTime));
}

void ZelPopupBase::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // An id of 0 means that the timer is not running, so it must not match.
    if (id != 0 && id == m_TimeoutTimerId)
    {
        // Must be set before reject(), which runs the rejected handler at once; SetRejectState
        // reads the flag there.
        m_TimedOut = true;
        reject();
    }
    else if (id != 0 && id == m_CountdownTimerId)
    {
        // Stops the text from running below zero: a timeout of 3000 ms shows 3, 2 and 1, then
        // stays at 1 until the timeout timer closes the prompt.
        if (m_RemainingTime > 1000)
        {
            m_RemainingTime -= 1000;
            ShowCountdown();
        }
    }
    else
    {
        // Not one of ours (a style animation, say): Qt's own handling applies.
        QDialog::timerEvent(event);
    }
}

void ZelPopupBase::KillTimers()
{
    if (!HasTimeout())
        return;
    for (int* id : {&m_CountdownTimerId, &m_TimeoutTimerId})
    {
        if (*id != 0)
            killTimer(*id);
        *id = 0;
    }
}

void ZelPopupBase::HandleDialogButtonClick(QAbstractButton*) {}

int ZelPopupBase::CustomWidgetWidth()
{
    return m_ContentWidth;
}

EUserInputState ZelPopupBase::SetRejectState()
{
    // A timeout takes the same path as Cancel, and only m_TimedOut tells the two apart.
    return m_TimedOut ? EUserInputState::TimedOut : EUserInputState::ClosedUserRejected;
}

void ZelPopupBase::on_dialogButtons_clicked(QAbstractButton* button)
{
    HandleDialogButtonClick(button);
}

void ZelPopupBase::on_ZelPopupBase_accepted()
{
    RecordOffset();
    KillTimers();
    // The derived dialog has the last word: the integer prompt reports a rejection here if it
    // finds no number.
    UIHelperBase::UserInputState(RecordUserInput());
}

void ZelPopupBase::on_ZelPopupBase_rejected()
{
    RecordOffset();
    UIHelperBase::UserInputState(SetRejectState());
    KillTimers();
}

void ZelPopupBase::on_testSuiteAbortButton_clicked()
{
    CQtSignaler* signaler = UIHelperBase::m_UISignaler;
    // Without a signaler the click has no effect and the prompt stays open.
    if (signaler == nullptr)
        return;
    // Closing comes first, so the input state is already published when the signal goes out.
    reject();
    if (m_ParentWindow != nullptr)
        emit signaler->AbortTestSuite(false);
    else
        emit signaler->CloseUserInput(true);
}

// Puts the derived dialog's widget where the placeholder label was. Works once per dialog, because
// the placeholder pointer is null afterwards.
void ZelPopupBase::ReplacePlaceholder(QWidget* inputWidget)
{
    Ui_ZelPopupBase& form = *m_Form;
    // Moving the widget into the layout drops the focus it chose for itself.
    QWidget* focused = inputWidget->focusWidget();
    inputWidget->setMinimumHeight(inputWidget->height());
    // replaceWidget hands the old layout item to the caller, who must delete it; the label is a
    // separate object and needs its own deletion.
    std::unique_ptr<QLayoutItem> replaced(form.contentsLayout->replaceWidget(form.placeholderForCustomLayout, inputWidget));
    // Destroying the label also takes it out of the dialog's children.
    std::unique_ptr<QLabel> placeholder(std::exchange(form.placeholderForCustomLayout, nullptr));
    if (focused != nullptr)
        focused->setFocus();
}

// For dialogs that keep the placeholder: it is hidden here, so this must not follow
// ReplacePlaceholder, which clears the pointer.
void ZelPopupBase::CollapseSpacerBelowText()
{
    Ui_ZelPopupBase& form = *m_Form;
    form.spacerBelowText->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    form.placeholderForCustomLayout->hide();
    // A spacer already in a layout takes its new size only after the layout is invalidated.
    form.contentsLayout->invalidate();
}

void ZelPopupBase::CollapseSpacerBelowPlaceholder()
{
    m_Form->spacerBelowPlaceholder->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_Form->contentsLayout->invalidate();
}

// Settles one common width for the button frame and the visible widgets of the contents layout.
// The search starts at m_ContentWidth and only goes up, so showing the prompt again cannot make it
// narrower.
void ZelPopupBase::InitializeChildren()
{
    Ui_ZelPopupBase& form = *m_Form;
    QFrame* frame = form.specialWidgetsFrame;
    int width = m_ContentWidth;

    if (HasTimeout())
    {
        frame->setFixedWidth(width);
        // Activated by hand, because the label's rectangle is measured next and must already
        // reflect the new frame width.
        frame->layout()->activate();
        const int advance = QFontMetrics(form.countdown->font()).horizontalAdvance(form.countdown->text());
        const QRect contents = form.countdown->contentsRect();
        const int contentsWidth = contents.right() - contents.left();
        if (contentsWidth < advance)
        {
            // Widens the frame by what the count-down text lacks, so the text is not cut off.
            width += advance - contentsWidth;
            frame->setFixedWidth(width);
            frame->setMinimumHeight(0);
            frame->layout()->activate();
        }
    }
    else
    {
        frame->setFixedWidth(width);
        frame->setMinimumHeight(0);
        frame->layout()->activate();
        layout()->activate();
    }

    width = std::max(width, frame->width());
    // The default returns m_ContentWidth, still the old value at this point, so it takes an
    // override to widen the prompt here.
    width = std::max(width, CustomWidgetWidth());
    m_ContentWidth = width;

    for (int i = 0; i < form.contentsLayout->count(); ++i)
    {
        QWidget* child = form.contentsLayout->itemAt(i)->widget();
        // Spacer items have no widget, and hidden widgets should not be laid out.
        if (child == nullptr || child->isHidden())
            continue;
        child->setFixedWidth(width);
        child->setMinimumHeight(0);
        if (child->layout() != nullptr)
            child->layout()->activate();
    }

    if (!m_Shown)
    {
        // Freezes the label on the first show, so the step from 10 to 9 seconds does not shift the
        // layout.
        if (HasTimeout())
            form.countdown->setFixedWidth(form.countdown->width());
        layout()->activate();
    }
}

void ZelPopupBase::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window, and must not move the prompt again.
    if (!event->spontaneous())
    {
        InitializeChildren();
        // Moving before QDialog::showEvent marks the dialog as placed, so Qt does not centre it.
        // With an offset of (240, 160) and the parent now at (300, 50), the prompt opens at (540,
        // 210).
        if (m_PopupMoved && m_ParentWindow != nullptr)
            move(GlobalTopLeft(m_ParentWindow) + m_OffsetFromParentWindow);
    }
    QDialog::showEvent(event);
    RecordOffset();
    // Set last, so moves during the first opening do not count as the user's.
    m_Shown = true;
}

void ZelPopupBase::moveEvent(QMoveEvent* event)
{
    if (event->spontaneous() && m_Shown && event->pos() != event->oldPos())
        m_PopupMoved = true;
    QDialog::moveEvent(event);
}

void ZelPopupBase::resizeEvent(QResizeEvent*) {}

void ZelPopupBase::closeEvent(QCloseEvent* event)
{
    RecordOffset();
    QDialog::closeEvent(event);
}

void ZelPopupBase::RecordOffset()
{
    if (m_ParentWindow == nullptr)
    {
        // With no parent to measure from, the position remembered from an earlier prompt is
        // dropped.
        ResetPosition();
        return;
    }
    m_OffsetFromParentWindow = GlobalTopLeft(this) - GlobalTopLeft(m_ParentWindow);
}
