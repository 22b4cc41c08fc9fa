/*
 * Walks the router tree through m_connectedRouters, recursing once per child, to list, find or
 * summarise routers. The walks start below the router they are given, so callers handle that
 * router themselves; the host-first listing adds it before reversing.
 */
#include "fabrictests/summary/RouterSummary.h"

#include "fabrictests/summary/AdapterSummary.h"

#include "fabrictests/setup/SetupRouter.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <algorithm>

std::vector<CSafeString> collectRouterTopologyIds(Router& router, std::vector<std::uint8_t>& depths)
{
    std::vector<CSafeString> ids;
    for (Router* child : router.m_connectedRouters) {
        // Ids are returned and depths appended through the reference, both in the same order, so
        // equal indices describe the same router.
        for (CSafeString& id : collectRouterTopologyIds(*child, depths))
            ids.push_back(std::move(id));
        ids.emplace_back(TopologyIdOf(*child));
        depths.push_back(child->m_depth);
    }
    return ids;
}

Router* findRouterByTopologyId(Router& router, CSafeString id)
{
    for (Router* child : router.m_connectedRouters) {
        if (TopologyIdOf(*child) == id.get())
            return child;
        if (Router* found = findRouterByTopologyId(*child, id))
            return found;
    }
    return nullptr;
}

void printChildRouterSummaries(Router& router)
{
    for (Router* child : router.m_connectedRouters) {
        CAppState::Log()->Info("Child routers.");
        bool tbt3NotSupported = false;
        printRouterSummary(*child, tbt3NotSupported);
        printChildRouterSummaries(*child);
    }
}

RouterListing ListRoutersHostFirst(Router& host)
{
    RouterListing listing;
    listing.ids = collectRouterTopologyIds(host, listing.depths);
    listing.ids.emplace_back(TopologyIdOf(host));
    listing.depths.push_back(host.m_depth);
    // With children A (holding A1) and B, the ids A1, A, B, host become host, B, A, A1 and the
    // depths 2, 1, 1, 0 become 0, 1, 1, 2.
    std::reverse(listing.ids.begin(), listing.ids.end());
    std::reverse(listing.depths.begin(), listing.depths.end());
    return listing;
}
