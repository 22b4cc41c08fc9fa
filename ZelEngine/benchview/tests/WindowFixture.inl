#include <QObject>
#include <QString>

#include "benchview/ZelApp.h"

namespace bvtest {

template <typename Widget>
Widget* Child(ZelApp& window, char const* name)
{
    return window.findChild<Widget*>(QString::fromLatin1(name));
}

} // namespace bvtest
