#pragma once
// The window's display going away (a remote desktop that drops, a logout, an X server that ends).
// Qt's X11 plugin ends the process as soon as the window's thread finds its connection broken,
// with the run thread still running: the run would lose its report and the static destructors
// would race it. The warning the plugin gives just before is the window thread's last moment:
// there the program can still stop as on a hang-up and end itself. That warning must reach the
// watch whatever Qt's logging rules say (a lab that quiets Qt's warnings), while every other
// message stays as quiet as the rules make it.
#include <functional>

#include <QtGlobal>

class DisplayLossWatch
{
public:
    // While it lives, `onLoss` is called on the window's thread where that thread finds the display
    // gone. It must not return: the plugin ends the process when it does.
    explicit DisplayLossWatch(std::function<void()> onLoss);
    ~DisplayLossWatch();
    DisplayLossWatch(DisplayLossWatch const&) = delete;
    DisplayLossWatch& operator=(DisplayLossWatch const&) = delete;

    // Whether a message of Qt's is the one its X11 plugin gives as it finds the connection broken
    // (its own event check, or Xlib's input and output failure).
    static bool IsLossWarning(QtMsgType type, QString const& message);
};
