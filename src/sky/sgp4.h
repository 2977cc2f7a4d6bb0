// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The published orbit model of the element sets: SGP4 (Hoots and Roehrich
// 1980, Spacetrack Report No. 3, with the corrections of Vallado, Crawford,
// Hujsak and Kelso 2006), with the WGS-72 constants the sets are made with.
// Positions in the TEME frame of date, km and km/s; time in minutes since
// the set's epoch, handed in by the caller.
//
// Orbits of 225 minutes or more take the deep-space part (SDP4,
// deepspace.h): the sun's and the moon's pull and the earth's resonance.

#include "sky/deepspace.h"
#include "sky/elements.h"
#include "sky/skytime.h"

#include <optional>

namespace kt90::sky {

// What the model can say instead of a position.
enum class OrbitError {
    None,
    Eccentricity, // the mean eccentricity left 0 ... 1, or the orbit shrank below 0.95 radii
    MeanMotion,   // the mean motion fell to 0 or below
    Perturbed,    // the perturbed eccentricity left 0 ... 1 (deep space)
    SemiLatus,    // the semi-latus rectum went below 0
    Decayed,      // the satellite is below the earth's surface
};
const char* Text(OrbitError e);

struct State {
    double r[3] = {0, 0, 0}; // km, TEME
    double v[3] = {0, 0, 0}; // km/s
    OrbitError error = OrbitError::None;
};

class Orbit {
public:
    explicit Orbit(const Elements& elements);
    // The set's own problem (an eccentricity out of range), or None.
    OrbitError Problem() const { return fInitError; }
    State At(double minutesSinceEpoch) const;
    const Elements& Set() const { return fE; }
    Utc EpochUtc() const { return FromEpochDays(fE.epoch); }

private:
    Elements fE;
    OrbitError fInitError = OrbitError::None;
    bool fSimple = false; // perigee below 220 km: the drag terms are cut short
    double fMeanMotion = 0, fAo = 0;
    // What the periodics take of an inclination: at the epoch's, and for
    // deep space at the one the sun and the moon perturbed.
    struct InclinationTerms {
        double con41 = 0, x1mth2 = 0, x7thm1 = 0; // 3cos²-1, 1-cos², 7cos²-1
        double xlcof = 0, aycof = 0;              // the long-period terms' factors
    };
    static InclinationTerms Terms(double sini, double cosi);

    double fCosio = 0, fSinio = 0;
    InclinationTerms fTerms;
    double fEta = 0, fCc1 = 0, fCc4 = 0, fCc5 = 0, fD2 = 0, fD3 = 0, fD4 = 0;
    double fDelmo = 0, fSinmao = 0, fMdot = 0, fArgpdot = 0, fNodedot = 0, fNodecf = 0;
    double fOmgcof = 0, fXmcof = 0, fT2cof = 0, fT3cof = 0, fT4cof = 0, fT5cof = 0;
    std::optional<DeepSpace> fDeep; // a period of 225 minutes or more
};

} // namespace kt90::sky
