#pragma once
// The short display name of a link mode, as test and trace names carry it:
// "G4 TXx3", "G4 RXx3", "G4 Symmetric", or "G3"/"G2" then "x1"/"x2" then
// "RSFEC" when RS-FEC is requested.
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"

CSafeString NameStr(SetupAdapter::TargetLinkSpeed speed, SetupAdapter::TargetLinkWidth width,
                    SetupAdapter::RSFECMode rsfec, SetupAdapter::TargetAsymmetricLink asymmetry);
// The same preceded by " DFP " or " UFP " as the set-up type tests a DFP or not.
CSafeString NameStr(SetupAdapter::TargetLinkSpeed speed, SetupAdapter::TargetLinkWidth width,
                    SetupAdapter::RSFECMode rsfec, SETUP_TYPE type, SetupAdapter::TargetAsymmetricLink asymmetry);
