#pragma once
// A Gen 4 link between symmetric and asymmetric (three lanes one way)
// operation, driven from the two lane adapters that face each other; the
// request is given from the view of the router under test.
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

bool isAsymmetricLinkWidthSupported(sv_wrapper route, std::uint8_t adapter,
                                    SetupAdapter::SupportedAsymmetricLink link);
// The negotiated width equals the value.
bool isAsymmetricLinkWidthEnabled(sv_wrapper route, std::uint8_t adapter, SetupAdapter::CurrentLinkWidth width);
void setTargetAsymmetricLinkWidth(sv_wrapper route, std::uint8_t adapter, SetupAdapter::TargetAsymmetricLink link);
// True when the link is (already, or now) in the requested mode; refusals and
// failed transitions are log lines and false.
bool configureAsymmetricLink(SETUP_TYPE type, sv_wrapper rutRoute, sv_wrapper partnerRoute,
                             SetupAdapter::TargetAsymmetricLink link);
