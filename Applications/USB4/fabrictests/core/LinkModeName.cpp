/*
 * Builds link-mode names by speed band; the overload with a set-up type puts the side in front of
 * the plain name.
 */
#include "fabrictests/core/LinkModeName.h"

#include <string>

using namespace SetupAdapter;

CSafeString NameStr(TargetLinkSpeed speed, TargetLinkWidth width, RSFECMode rsfec, TargetAsymmetricLink asymmetry)
{
    std::string name;
    // 14 and above is G4, where width and RS-FEC are ignored; 12 and 13 give G3, lower values G2.
    if (speed > 13) {
        name = "G4";
        if (asymmetry == TARGET_ASYMMETRIC_3TX)
            name += " TXx3";
        else if (asymmetry == TARGET_ASYMMETRIC_3RX)
            name += " RXx3";
        else
            name += " Symmetric";
    } else {
        name = speed > 11 ? "G3" : "G2";
        name += width == TARGET_WIDTH_X1 ? "x1" : "x2";
        if (rsfec == RSFEC_ON)
            name += "RSFEC";
    }
    return CSafeString(name.c_str());
}

CSafeString NameStr(TargetLinkSpeed speed, TargetLinkWidth width, RSFECMode rsfec, SETUP_TYPE type,
                    TargetAsymmetricLink asymmetry)
{
    // A DFP set-up at speed 12, two lanes wide with RS-FEC on, gives " DFP G3x2RSFEC".
    const std::string side = isDFPSetupType(type) ? " DFP " : " UFP ";
    return CSafeString((side + NameStr(speed, width, rsfec, asymmetry).get()).c_str());
}
