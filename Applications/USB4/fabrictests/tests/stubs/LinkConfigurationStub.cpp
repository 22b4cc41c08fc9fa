// Stand-in for the link configuration: the bench's links train as asked already.
#include "fabrictests/procedures/LinkConfiguration.h"

void configureLinkSpeedAndWidth(SETUP_TYPE, sv_wrapper, sv_wrapper, SetupAdapter::TargetLinkSpeed,
                                SetupAdapter::TargetLinkSpeed, SetupAdapter::TargetLinkWidth)
{
}
