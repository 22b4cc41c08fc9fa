/*
 * Sets the contract between the prompt window and its derived dialogs: the base owns the buttons,
 * the timers, the position and the publishing of the final state, while a derived dialog turns its
 * input into an answer in RecordUserInput. The base constructor has built the form before a
 * derived constructor body runs, so Form() and ReplacePlaceholder can be used there. A prompt with
 * a timeout also needs InitPopupTimers, since construction starts no timer.
 */
#pragma once

#include "promptkit/PromptText.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"

#include <QDialog>
#include <QMetaObject>
#include <QPoint>

#include <array>
#include <cstdint>
#include <memory>

class QAbstractButton;
class QScreen;
struct Ui_ZelPopupBase;

// Base of every prompt window: message with icon, Ok/Cancel, the place for a
// derived dialog's input widget, the abort button and the count-down.
class ZelPopupBase : public QDialog, public UIHelperBase
{
    Q_OBJECT

public:
    // The largest 32-bit value stands for a prompt that has no count-down.
    static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

    ZelPopupBase(EUIMode mode, unsigned int timeout, sv_wrapper const& text,
                 sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                 EUIEmphasis emphasis, gui::EAbortPromptState showAbortTestSuitePrompt,
                 sv_wrapper const& abortTestSuitePromptText);
    // Defined in the source file, where Ui_ZelPopupBase is complete, as unique_ptr needs for the
    // deletion.
    ~ZelPopupBase() override;

    EUIMode UIMode() const { return m_UIMode; }
    bool IsModal() const { return static_cast<std::uint32_t>(m_UIMode) == 0; }
    std::uint32_t Timeout() const { return m_Timeout; }
    bool HasTimeout() const { return m_Timeout != kNoTimeout; }

    void InitPopupTimers();

    static QWidget*& ParentWindow(QObject* window);
    static void ResetPosition();
    static QPoint OffsetFromMain();

    void UpdateScreenConnect();

    void on_primaryScreenChanged(QScreen* screen);
    void on_screenAdded(QScreen* screen);
    void on_screenRemoved(QScreen* screen);

protected:
    virtual void HandleDialogButtonClick(QAbstractButton* button);
    // An override can ask for more than m_ContentWidth; a smaller result has no effect.
    virtual int CustomWidgetWidth();
    // Runs after acceptance, with the timers already stopped; the returned state is published as
    // the outcome.
    virtual EUserInputState RecordUserInput() = 0;
    virtual EUserInputState SetRejectState();

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // For the derived dialogs: the shared widgets and the replacement of the
    // placeholder label by their own input widget.
    Ui_ZelPopupBase& Form() { return *m_Form; }
    void ReplacePlaceholder(QWidget* inputWidget);
    void CollapseSpacerBelowText();
    void CollapseSpacerBelowPlaceholder();
    bool TimedOut() const { return m_TimedOut; }

protected slots:
    void on_testSuiteAbortButton_clicked();
    void timerEvent(QTimerEvent* event) override;
    void on_ZelPopupBase_accepted();
    void on_ZelPopupBase_rejected();
    void on_dialogButtons_clicked(QAbstractButton* button);
    void on_physicalDotsPerInchChanged(double dpi);
    void on_logicalDotsPerInchChanged(double dpi);
    void on_orientationChanged(Qt::ScreenOrientation orientation);
    void on_primaryOrientationChanged(Qt::ScreenOrientation orientation);
    void on_physicalSizeChanged(QSizeF size);
    void on_virtualGeometryChanged(QRect rect);
    void on_availableGeometryChanged(QRect geometry);
    void on_geometryChanged(QRect geometry);
    void on_refreshRateChanged(double refreshRate);

private:
    void ApplyPalette();
    void InitializeChildren();
    void ShowCountdown();
    void KillTimers();
    void RecordOffset();
    void RepaintFrame();

    std::unique_ptr<Ui_ZelPopupBase> m_Form;
    std::uint32_t m_Timeout;
    // Milliseconds, used for the count-down text alone; the closing depends on the separate
    // timeout timer.
    std::uint32_t m_RemainingTime;
    EUIMode m_UIMode;
    int m_TimeoutTimerId = 0;
    int m_CountdownTimerId = 0;
    bool m_TimedOut = false;
    CSafeString m_MessageText;
    // Separates the first show from later ones and lets moveEvent ignore moves before it.
    bool m_Shown = false;
    int m_ContentWidth = 350;
    std::array<QMetaObject::Connection, 9> m_ScreenConnections;

    static QWidget* m_ParentWindow;
    static bool m_PopupMoved;
    static QPoint m_OffsetFromParentWindow;
};
