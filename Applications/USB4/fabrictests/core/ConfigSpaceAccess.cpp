/*
 * Stores the route and lends it by reference, valid while the object lives.
 */
#include "fabrictests/core/ConfigSpaceAccess.h"

CConfigSpaceAccess::CConfigSpaceAccess(const RouteString& route) : m_routeString(route) {}

CConfigSpaceAccess::~CConfigSpaceAccess() = default;

const RouteString& CConfigSpaceAccess::GetRouteString() const { return m_routeString; }
