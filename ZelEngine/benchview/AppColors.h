#pragma once
// The tree's colours: per kind of node and per run-state key, one set while the suite is idle
// and one while it runs.
#include <QColor>

class CNode;

struct TreeViewColors {
    QColor foreground;
    QColor background;
    QColor runningForeground;
    QColor runningBackground;
};

// The text colour (foreground true) or background of a node; the invalid colour for an
// unknown kind.
QColor GetTreeViewColor(bool foreground, CNode* node);

// The colour key of a node: 0 not run, 1 executing, 2 passed, 3 failed.
int ColorKey(CNode const& node);
