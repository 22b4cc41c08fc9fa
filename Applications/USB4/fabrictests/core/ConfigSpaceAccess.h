#pragma once
// The base of the configuration-space access classes: the route of the one
// router they reach, copied at construction and never changed.
#include "fabricsvc/packets/RouteString.h"

class CConfigSpaceAccess
{
public:
    explicit CConfigSpaceAccess(const RouteString& route);
    virtual ~CConfigSpaceAccess();

    const RouteString& GetRouteString() const;

    RouteString m_routeString;
};
