// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/sgp4.h"

#include <cmath>

namespace kt90::sky {

namespace {

// WGS-72, as the element sets are made with.
constexpr double kMu = 398600.8;          // km³/s²
constexpr double kEarthRadius = 6378.135; // km
constexpr double kJ2 = 0.001082616;
constexpr double kJ3 = -0.00000253881;
constexpr double kJ4 = -0.00000165597;
constexpr double kJ3overJ2 = kJ3 / kJ2;
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kTwoThirds = 2.0 / 3.0;
// The model's unit of time is the minute and of length the earth's radius:
// its mean motion constant in radii^1.5 a minute.
const double kXke = 60.0 / std::sqrt(kEarthRadius * kEarthRadius * kEarthRadius / kMu);
const double kKmPerSecond = kEarthRadius * kXke / 60.0;

} // namespace

const char* Text(OrbitError e)
{
    switch (e) {
    case OrbitError::None:
        return "";
    case OrbitError::Eccentricity:
        return "the mean eccentricity is out of range";
    case OrbitError::MeanMotion:
        return "the mean motion is not above 0";
    case OrbitError::Perturbed:
        return "the perturbed eccentricity is out of range";
    case OrbitError::SemiLatus:
        return "the semi-latus rectum is below 0";
    case OrbitError::Decayed:
        return "the satellite has decayed";
    }
    return "";
}

Orbit::InclinationTerms Orbit::Terms(double sini, double cosi)
{
    InclinationTerms t;
    const double cosisq = cosi * cosi;
    t.con41 = 3.0 * cosisq - 1.0;
    t.x1mth2 = 1.0 - cosisq;
    t.x7thm1 = 7.0 * cosisq - 1.0;
    // (At an inclination of 180° the long-period term's divisor vanishes.)
    const double onePlusCos = std::fabs(cosi + 1.0) > 1.5e-12 ? 1.0 + cosi : 1.5e-12;
    t.xlcof = -0.25 * kJ3overJ2 * sini * (3.0 + 5.0 * cosi) / onePlusCos;
    t.aycof = -0.5 * kJ3overJ2 * sini;
    return t;
}

Orbit::Orbit(const Elements& elements) : fE(elements)
{
    const double ecc = fE.eccentricity;
    if (ecc < 0 || ecc >= 1) {
        fInitError = OrbitError::Eccentricity;
        return;
    }
    const double eccsq = ecc * ecc;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    fCosio = std::cos(fE.inclination);
    fSinio = std::sin(fE.inclination);
    const double cosio2 = fCosio * fCosio;

    // The set's mean motion is Kozai's; the model's is Brouwer's.
    const double ak = std::pow(kXke / fE.meanMotion, kTwoThirds);
    const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    fMeanMotion = fE.meanMotion / (1.0 + del);
    fAo = std::pow(kXke / fMeanMotion, kTwoThirds);
    const bool deep = kTwoPi / fMeanMotion >= 225.0;

    const double ao = fAo, no = fMeanMotion;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    fTerms = Terms(fSinio, fCosio);
    const double con41 = fTerms.con41, x1mth2 = fTerms.x1mth2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecc);
    // (Deep space takes the drag terms short too.)
    fSimple = deep || rp < 220.0 / kEarthRadius + 1.0;

    // The atmosphere's density function: its reference height moves down
    // for a perigee below 156 km.
    double sfour = 78.0 / kEarthRadius + 1.0;
    double qzms24 = std::pow((120.0 - 78.0) / kEarthRadius, 4);
    const double perigee = (rp - 1.0) * kEarthRadius;
    if (perigee < 156.0) {
        sfour = perigee < 98.0 ? 20.0 : perigee - 78.0;
        qzms24 = std::pow((120.0 - sfour) / kEarthRadius, 4);
        sfour = sfour / kEarthRadius + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    fEta = ao * ecc * tsi;
    const double etasq = fEta * fEta;
    const double eeta = ecc * fEta;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * tsi / psisq * con41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    fCc1 = fE.bstar * cc2;
    const double cc3 = ecc > 1.0e-4 ? -2.0 * coef * tsi * kJ3overJ2 * no * fSinio / ecc : 0.0;
    fCc4 =
        2.0 * no * coef1 * ao * omeosq *
        (fEta * (2.0 + 0.5 * etasq) + ecc * (0.5 + 2.0 * etasq) -
         kJ2 * tsi / (ao * psisq) *
             (-3.0 * con41 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
              0.75 * x1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * fE.perigee)));
    fCc5 = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

    // Secular rates of the mean anomaly, the perigee and the node.
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * kJ2 * pinvsq * no;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no;
    fMdot = no + 0.5 * temp1 * rteosq * con41 +
            0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    fArgpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * fCosio;
    fNodedot = xhdot1 +
               (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * fCosio;
    fOmgcof = fE.bstar * cc3 * std::cos(fE.perigee);
    fXmcof = ecc > 1.0e-4 ? -kTwoThirds * coef * fE.bstar / eeta : 0.0;
    fNodecf = 3.5 * omeosq * xhdot1 * fCc1;
    fT2cof = 1.5 * fCc1;
    fDelmo = std::pow(1.0 + fEta * std::cos(fE.anomaly), 3);
    fSinmao = std::sin(fE.anomaly);

    if (deep)
        fDeep.emplace(fE.epoch, ecc, fE.inclination, fE.node, fE.perigee, fE.anomaly, no, fMdot,
                      fArgpdot, fNodedot, kXke);
    if (!fSimple) {
        const double cc1sq = fCc1 * fCc1;
        fD2 = 4.0 * ao * tsi * cc1sq;
        const double temp = fD2 * tsi * fCc1 / 3.0;
        fD3 = (17.0 * ao + sfour) * temp;
        fD4 = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * fCc1;
        fT3cof = fD2 + 2.0 * cc1sq;
        fT4cof = 0.25 * (3.0 * fD3 + fCc1 * (12.0 * fD2 + 10.0 * cc1sq));
        fT5cof = 0.2 * (3.0 * fD4 + 12.0 * fCc1 * fD3 + 6.0 * fD2 * fD2 +
                        15.0 * cc1sq * (2.0 * fD2 + cc1sq));
    }
}

State Orbit::At(double t) const
{
    State s;
    if (fInitError != OrbitError::None) {
        s.error = fInitError;
        return s;
    }
    // Secular gravity and atmospheric drag.
    const double xmdf = fE.anomaly + fMdot * t;
    const double argpdf = fE.perigee + fArgpdot * t;
    const double nodedf = fE.node + fNodedot * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + fNodecf * t2;
    double tempa = 1.0 - fCc1 * t;
    double tempe = fE.bstar * fCc4 * t;
    double templ = fT2cof * t2;
    if (!fSimple) {
        const double delomg = fOmgcof * t;
        const double delm = fXmcof * (std::pow(1.0 + fEta * std::cos(xmdf), 3) - fDelmo);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t, t4 = t3 * t;
        tempa = tempa - fD2 * t2 - fD3 * t3 - fD4 * t4;
        tempe = tempe + fE.bstar * fCc5 * (std::sin(mm) - fSinmao);
        templ = templ + fT3cof * t3 + t4 * (fT4cof + t * fT5cof);
    }
    MeanElements m{fE.eccentricity, argpm, fE.inclination, mm, nodem, fMeanMotion};
    if (fDeep)
        fDeep->Secular(t, m);
    double nm = m.nm;
    argpm = m.argpm;
    mm = m.mm;
    nodem = m.nodem;
    if (nm <= 0.0) {
        s.error = OrbitError::MeanMotion;
        return s;
    }
    const double am = std::pow(kXke / nm, kTwoThirds) * tempa * tempa;
    nm = kXke / std::pow(am, 1.5);
    double em = m.em - tempe;
    if (em >= 1.0 || em < -0.001 || am < 0.95) {
        s.error = OrbitError::Eccentricity;
        return s;
    }
    if (em < 1.0e-6)
        em = 1.0e-6;
    mm = mm + fMeanMotion * templ;
    double xlm = mm + argpm + nodem;
    nodem = std::fmod(nodem, kTwoPi);
    argpm = std::fmod(argpm, kTwoPi);
    xlm = std::fmod(xlm, kTwoPi);
    mm = std::fmod(xlm - argpm - nodem, kTwoPi);

    // The sun's and the moon's periodics.
    double ep = em, xincp = m.inclm, argpp = argpm, nodep = nodem, mp = mm;
    if (fDeep) {
        fDeep->Periodics(t, ep, xincp, nodep, argpp, mp);
        if (xincp < 0.0) {
            xincp = -xincp;
            nodep = nodep + M_PI;
            argpp = argpp - M_PI;
        }
        if (ep < 0.0 || ep > 1.0) {
            s.error = OrbitError::Perturbed;
            return s;
        }
    }
    const double sinip = std::sin(xincp), cosip = std::cos(xincp);
    const InclinationTerms k = fDeep ? Terms(sinip, cosip) : fTerms;
    const double aycof = k.aycof, xlcof = k.xlcof;
    const double con41 = k.con41, x1mth2 = k.x1mth2, x7thm1 = k.x7thm1;

    // Long-period periodics.
    const double axnl = ep * std::cos(argpp);
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation, in the model's own variables.
    const double u = std::fmod(xl - nodep, kTwoPi);
    double eo1 = u, sineo1 = 0, coseo1 = 0;
    double step = 9999.9;
    for (int k = 0; std::fabs(step) >= 1.0e-12 && k < 10; ++k) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        step = (u - aynl * coseo1 + axnl * sineo1 - eo1) / (1.0 - coseo1 * axnl - sineo1 * aynl);
        if (std::fabs(step) >= 0.95)
            step = step > 0 ? 0.95 : -0.95;
        eo1 += step;
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    if (pl < 0.0) {
        s.error = OrbitError::SemiLatus;
        return s;
    }
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

    // Orientation, then position and velocity.
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi, xmy = cnod * cosi;
    const double uv[3] = {xmx * sinsu + cnod * cossu, xmy * sinsu + snod * cossu, sini * sinsu};
    const double vv[3] = {xmx * cossu - cnod * sinsu, xmy * cossu - snod * sinsu, sini * cossu};
    for (int i = 0; i < 3; ++i) {
        s.r[i] = mrt * uv[i] * kEarthRadius;
        s.v[i] = (mvt * uv[i] + rvdot * vv[i]) * kKmPerSecond;
    }
    if (mrt < 1.0)
        s.error = OrbitError::Decayed;
    return s;
}

} // namespace kt90::sky
