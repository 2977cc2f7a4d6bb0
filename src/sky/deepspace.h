// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The deep-space part of the orbit model (SDP4): the sun's and the moon's
// secular and periodic effects and, for orbits of 12 and 24 hours, the
// earth's resonance, integrated from the epoch. Used by Orbit (sgp4.h).

namespace kt90::sky {

struct MeanElements {
    double em = 0, argpm = 0, inclm = 0, mm = 0, nodem = 0, nm = 0;
};

class DeepSpace {
public:
    // From the set's epoch (days since 1949 December 31 0h), its elements
    // and the near-earth model's mean motion and secular rates.
    DeepSpace(double epoch, double ecco, double inclo, double nodeo, double argpo, double mo,
              double no, double mdot, double argpdot, double nodedot, double xke);
    // Secular effects and resonance at t minutes after the epoch.
    void Secular(double t, MeanElements& m) const;
    // Periodic effects at t on eccentricity, inclination, node, perigee and
    // mean anomaly (the Lyddane form below 0.2 rad of inclination).
    void Periodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                   double& mp) const;

private:
    double fNo = 0, fArgpo = 0, fArgpdot = 0, fGsto = 0;
    // Periodics' coefficients.
    double e3 = 0, ee2 = 0, se2 = 0, se3 = 0, sgh2 = 0, sgh3 = 0, sgh4 = 0, sh2 = 0, sh3 = 0,
           si2 = 0, si3 = 0, sl2 = 0, sl3 = 0, sl4 = 0, xgh2 = 0, xgh3 = 0, xgh4 = 0, xh2 = 0,
           xh3 = 0, xi2 = 0, xi3 = 0, xl2 = 0, xl3 = 0, xl4 = 0, zmol = 0, zmos = 0;
    // Secular rates and resonance.
    int irez = 0;
    double dedt = 0, didt = 0, dmdt = 0, dnodt = 0, domdt = 0;
    double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0, d4422 = 0, d5220 = 0, d5232 = 0,
           d5421 = 0, d5433 = 0;
    double del1 = 0, del2 = 0, del3 = 0, xfact = 0, xlamo = 0;
};

} // namespace kt90::sky
