#include "benchcmd/CommandLineUI.h"

#include "conformkit/state/AppState.h"
#include "groundwork/QtSignaler.h"

#include <QCoreApplication>

namespace command_line_ui {

PromptConnections::PromptConnections(QObject* context, Qt::ConnectionType type, bool exitOnDestruction)
    : m_Context(context), m_ConnectionType(static_cast<std::uint32_t>(type)),
      m_ExitOnDestruction(exitOnDestruction ? 1 : 0)
{
    CQtSignaler* signaler = CAppState::QtSignaler();
    m_Connections = {
        QObject::connect(signaler, &CQtSignaler::BooleanChoice, context, &DoBooleanChoice, type),
        QObject::connect(signaler, &CQtSignaler::GetInteger, context, &DoGetInteger, type),
        QObject::connect(signaler, &CQtSignaler::SelectItem, context, &DoSelectItem, type),
        QObject::connect(signaler, &CQtSignaler::SelectMultipleItems, context, &DoSelectMultipleItems, type),
        QObject::connect(signaler, &CQtSignaler::ShowInfo, context, &DoShowInfo, type),
        QObject::connect(signaler, &CQtSignaler::CloseUserInput, context, &DoCloseUserInput, type),
        QObject::connect(signaler, &CQtSignaler::PickSingleFile, context, &DoPickSingleFile, type),
        QObject::connect(signaler, &CQtSignaler::PickMultipleFiles, context, &DoPickMultipleFiles, type),
        QObject::connect(signaler, &CQtSignaler::PickDirectory, context, &DoPickDirectory, type),
    };
}

PromptConnections::~PromptConnections()
{
    for (QMetaObject::Connection& connection : m_Connections)
        QObject::disconnect(connection);
    if (m_ExitOnDestruction != 0)
        QCoreApplication::exit(0);
}

} // namespace command_line_ui
