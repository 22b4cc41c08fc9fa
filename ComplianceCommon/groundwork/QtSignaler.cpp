#include "groundwork/QtSignaler.h"

CQtSignaler::CQtSignaler() = default;

CQtSignaler::~CQtSignaler() = default;

void CQtSignaler::RefreshInit()
{
    m_RefreshCompleted = false;
}

void CQtSignaler::SetRefreshCompleted()
{
    m_RefreshCompleted = true;
}

bool CQtSignaler::RefreshCompleted() const
{
    return m_RefreshCompleted;
}
