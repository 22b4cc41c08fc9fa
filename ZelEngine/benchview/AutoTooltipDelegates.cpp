#include "benchview/AutoTooltipDelegates.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

#include "groundwork/FormatInfo.h"
#include "groundwork/QtText.h"
#include "planreader/TestSuiteState.h"
#include "conformkit/log/TextHelpers.h"

namespace {

QString RichTextOf(CFormatInfo const* format, QString const& text)
{
    CSafeString const converted = format != nullptr ? RichText(*format, ToSafeString(text), true)
                                                    : RichText(ToSafeString(text), true);
    return QString::fromUtf8(converted.get());
}

// Asks the base; hides a tooltip left standing when it has nothing to show.
bool BaseOrHide(QStyledItemDelegate& delegate, QHelpEvent* event, QAbstractItemView* view,
                QStyleOptionViewItem const& option, QModelIndex const& index)
{
    if (!delegate.QStyledItemDelegate::helpEvent(event, view, option, index))
        QToolTip::hideText();
    return true;
}

} // namespace

bool ItemCutOff(QStyledItemDelegate const& delegate, QAbstractItemView* view, QStyleOptionViewItem const& option,
                QModelIndex const& index)
{
    QRect const rect = view->visualRect(index);
    return rect.right() - rect.left() + 1 < delegate.sizeHint(option, index).width();
}

bool TestAutoTooltipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                        QStyleOptionViewItem const& option, QModelIndex const& index)
{
    if (event == nullptr || view == nullptr)
        return false;
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QVariant const display = index.data(Qt::DisplayRole);
    if (ItemCutOff(*this, view, option, index) && display.canConvert<QString>()) {
        // Suite labels are the suite author's text: escaped so they show literally.
        QToolTip::showText(event->globalPos(), QStringLiteral("<div>%1</div>").arg(display.toString().toHtmlEscaped()),
                           view);
        return true;
    }
    return BaseOrHide(*this, event, view, option, index);
}

QString TestSuiteAutoTooltipDelegate::CutOffText(QString const& name, QString const& suiteTooltip)
{
    if (suiteTooltip.isEmpty())
        return QStringLiteral("<div>%1</div>").arg(name.toHtmlEscaped());
    CFormatInfo bold;
    bold.m_FontWeight = kBoldFontWeight;
    return QStringLiteral("%1\n<div>%2</div>").arg(RichTextOf(&bold, name), RichTextOf(nullptr, suiteTooltip));
}

bool TestSuiteAutoTooltipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                             QStyleOptionViewItem const& option, QModelIndex const& index)
{
    if (event == nullptr || view == nullptr)
        return false;
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString const name = index.data(Qt::DisplayRole).toString();
    QString suiteTooltip;
    if (!name.isEmpty() && m_testSuites != nullptr && *m_testSuites != nullptr) {
        TestSuiteState* state = (*m_testSuites)->value(name, nullptr);
        if (state != nullptr && state->Document() != nullptr)
            suiteTooltip = state->Document()->ToolTip();
    }
    if (name.isEmpty() && suiteTooltip.isEmpty())
        return BaseOrHide(*this, event, view, option, index);
    if (!ItemCutOff(*this, view, option, index))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), CutOffText(name, suiteTooltip), view);
    return true;
}
