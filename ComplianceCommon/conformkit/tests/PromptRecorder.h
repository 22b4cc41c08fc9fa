#pragma once
// Stands in for a front end's information prompt: records each text shown, on the main
// thread, delivered the way the front ends connect (blocking queued).
#include <QObject>

#include <string>
#include <vector>

#include "conformkit/state/AppState.h"
#include "groundwork/QtSignaler.h"

class InfoPromptRecorder : public QObject
{
public:
    InfoPromptRecorder()
    {
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::ShowInfo, this,
                         [this](EUIMode, std::uint32_t, sv_wrapper const& text, bool, sv_wrapper const&, EUIEmphasis,
                                gui::EAbortPromptState, sv_wrapper const&) { m_Texts.push_back(text.str()); },
                         Qt::BlockingQueuedConnection);
    }

    std::vector<std::string> m_Texts;
};
