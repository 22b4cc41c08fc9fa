#pragma once
// One router's section of the product summary (its configuration space, its
// adapters and its DROM, with the DROM's TBT3 header checked against the
// configuration space), and the walks over the set-up's router tree that the
// summaries share.
#include "groundwork/SafeString.h"

#include <cstdint>
#include <string>
#include <vector>

class Router;

// tbt3NotSupported receives ROUTER_CS_6 bit 1.
void printRouterSummary(Router& router, bool& tbt3NotSupported);
void printRouterConfigurationSpace(Router& router, bool& tbt3NotSupported);
// ROUTER_CS_7 (upper half) and 8 as the summary writes them: 16, 44 and 4 bits.
CSafeString UniqueIdText(std::uint64_t uniqueId);
// "Child routers." and the section of every router below, depth first.
void printChildRouterSummaries(Router& router);

// The routers below router in post-order, their depths appended alike.
std::vector<CSafeString> collectRouterTopologyIds(Router& router, std::vector<std::uint8_t>& depths);
// The first router below router with that topology ID, or null.
Router* findRouterByTopologyId(Router& router, CSafeString id);

// Every router of the tree with its depth: the host first, then depth first
// from each router's last child to its first.
struct RouterListing
{
    std::vector<CSafeString> ids;
    std::vector<std::uint8_t> depths;
};
RouterListing ListRoutersHostFirst(Router& host);
