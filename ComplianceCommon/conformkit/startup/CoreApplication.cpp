#include "conformkit/startup/CoreApplication.h"

#include <QApplication>

void CCoreApplicationImpl::ConnectUISignals(UIHelperBase*) {}

QPalette CGuiApplication::GetDefaultPaletteForWidget(QWidget* widget) const
{
    auto* impl = dynamic_cast<CGuiApplicationImpl*>(&Impl());
    if (impl == nullptr || qobject_cast<QApplication*>(&impl->Application()) == nullptr)
        return QPalette();
    return QApplication::palette(widget);
}

void QCoreApplicationWithTimer::StartTimer(int milliseconds)
{
    m_TimerId = startTimer(milliseconds, Qt::CoarseTimer);
}

void QCoreApplicationWithTimer::KillTimer()
{
    if (m_TimerId != 0)
        killTimer(m_TimerId);
    m_TimerId = 0;
}
