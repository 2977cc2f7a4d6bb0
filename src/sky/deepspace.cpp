// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/deepspace.h"

#include "sky/skytime.h"

#include <cmath>

namespace kt90::sky {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// The sun's and the moon's mean motions (rad/min) and eccentricities.
constexpr double kZns = 1.19459e-5, kZes = 0.01675;
constexpr double kZnl = 1.5835218e-4, kZel = 0.05490;
// The earth's rotation, rad/min.
constexpr double kRptim = 4.37526908801129966e-3;

} // namespace

// The constructor runs once and fills three sets of members. The sun's and moon's periodic
// coefficients (se2…sh3, ee2…xh3) serve Periodics, the linear rates dedt, didt, domdt, dnodt and
// dmdt serve Secular, and for a resonant orbit irez, the d or del coefficients, xlamo and xfact
// serve the resonance integration. All rates are per minute, matching kRptim.
DeepSpace::DeepSpace(double epoch, double ecco, double inclo, double nodeo, double argpo, double mo,
                     double no, double mdot, double argpdot, double nodedot, double xke)
    : fNo(no), fArgpo(argpo), fArgpdot(argpdot), fGsto(SiderealTime(epoch + 2433281.5))
{
    constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416, zcosis = 0.91744867;
    constexpr double zcosgs = 0.1945905, zsings = -0.98088458;

    // The sun's and the moon's terms at the epoch.
    const double nm = no, em = ecco;
    const double snodm = std::sin(nodeo), cnodm = std::cos(nodeo);
    const double sinomm = std::sin(argpo), cosomm = std::cos(argpo);
    const double sinim = std::sin(inclo), cosim = std::cos(inclo);
    const double emsq = em * em;
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);
    // The lunar orientation below depends on this day count through xnodce, so the moon's terms
    // change with the epoch while the sun's stay constants.
    const double day = epoch + 18261.5;
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

    // The first pass of the loop uses the sun's fixed orientation and the satellite's own node.
    // The second pass uses the moon's, set at its end, so the sun must come first.
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
    double zcosh = cnodm, zsinh = snodm, cc = c1ss;
    const double xnoi = 1.0 / nm;
    // [0] the sun's, [1] the moon's.
    double s1[2], s2[2], s3[2], s4[2], s5[2], s6[2], s7[2];
    double z1[2], z2[2], z3[2], z11[2], z12[2], z13[2], z21[2], z22[2], z23[2], z31[2], z32[2],
        z33[2];
    for (int k = 0; k < 2; ++k) {
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;
        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;
        z31[k] = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        z32[k] = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        z33[k] = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        // z1, z2 and z3 are started here and completed after the other terms, by doubling and
        // adding betasq times the z3x terms.
        z1[k] = 3.0 * (a1 * a1 + a2 * a2) + z31[k] * emsq;
        z2[k] = 6.0 * (a1 * a3 + a2 * a4) + z32[k] * emsq;
        z3[k] = 3.0 * (a3 * a3 + a4 * a4) + z33[k] * emsq;
        z11[k] = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        z12[k] = -6.0 * (a1 * a6 + a3 * a5) +
                 emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        z13[k] = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        z21[k] = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        z22[k] = 6.0 * (a4 * a5 + a2 * a6) +
                 emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        z23[k] = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        z1[k] = z1[k] + z1[k] + betasq * z31[k];
        z2[k] = z2[k] + z2[k] + betasq * z32[k];
        z3[k] = z3[k] + z3[k] + betasq * z33[k];
        // The perturbation scale is cc/nm, so it weakens as the mean motion rises. s2 and s4 carry
        // the 1/√(1−e²) and √(1−e²) factors.
        s3[k] = cc * xnoi;
        s2[k] = -0.5 * s3[k] / rtemsq;
        s4[k] = s3[k] * rtemsq;
        s1[k] = -15.0 * em * s4[k];
        s5[k] = x1 * x3 + x2 * x4;
        s6[k] = x2 * x3 + x1 * x4;
        s7[k] = x2 * x4 - x1 * x3;
        // The moon's next.
        zcosg = zcosgl;
        zsing = zsingl;
        zcosi = zcosil;
        zsini = zsinil;
        // The moon's node is measured against the satellite's, so its sine and cosine combine the
        // lunar angle with nodeo.
        zcosh = zcoshl * cnodm + zsinhl * snodm;
        zsinh = snodm * zcoshl - cnodm * zsinhl;
        cc = c1l;
    }
    // These are the moon's and the sun's starting anomalies. Periodics advances them by kZnl·t and
    // kZns·t.
    zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
    zmos = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);
    // The [0] pass gives the sun's periodic coefficients and the [1] pass the moon's. Periodics
    // weights each pair by f2 and f3, and the l and gh coefficients also by sin zf.
    se2 = 2.0 * s1[0] * s6[0];
    se3 = 2.0 * s1[0] * s7[0];
    si2 = 2.0 * s2[0] * z12[0];
    si3 = 2.0 * s2[0] * (z13[0] - z11[0]);
    sl2 = -2.0 * s3[0] * z2[0];
    sl3 = -2.0 * s3[0] * (z3[0] - z1[0]);
    sl4 = -2.0 * s3[0] * (-21.0 - 9.0 * emsq) * kZes;
    sgh2 = 2.0 * s4[0] * z32[0];
    sgh3 = 2.0 * s4[0] * (z33[0] - z31[0]);
    sgh4 = -18.0 * s4[0] * kZes;
    sh2 = -2.0 * s2[0] * z22[0];
    sh3 = -2.0 * s2[0] * (z23[0] - z21[0]);
    ee2 = 2.0 * s1[1] * s6[1];
    e3 = 2.0 * s1[1] * s7[1];
    xi2 = 2.0 * s2[1] * z12[1];
    xi3 = 2.0 * s2[1] * (z13[1] - z11[1]);
    xl2 = -2.0 * s3[1] * z2[1];
    xl3 = -2.0 * s3[1] * (z3[1] - z1[1]);
    xl4 = -2.0 * s3[1] * (-21.0 - 9.0 * emsq) * kZel;
    xgh2 = 2.0 * s4[1] * z32[1];
    xgh3 = 2.0 * s4[1] * (z33[1] - z31[1]);
    xgh4 = -18.0 * s4[1] * kZel;
    xh2 = -2.0 * s2[1] * z22[1];
    xh3 = -2.0 * s2[1] * (z23[1] - z21[1]);

    // Secular rates from the sun ([0]) and the moon ([1]).
    constexpr double nearEquator = 5.2359877e-2; // 3°
    // Within 3° of an equatorial orbit, direct or retrograde, the node terms are set to zero
    // instead of being divided by a tiny sin i.
    const bool equatorial = inclo < nearEquator || inclo > M_PI - nearEquator;
    const double ses = s1[0] * kZns * s5[0];
    const double sis = s2[0] * kZns * (z11[0] + z13[0]);
    const double sls = -kZns * s3[0] * (z1[0] + z3[0] - 14.0 - 6.0 * emsq);
    const double sghs = s4[0] * kZns * (z31[0] + z33[0] - 6.0);
    double shs = equatorial ? 0.0 : -kZns * s2[0] * (z21[0] + z23[0]);
    if (sinim != 0.0)
        shs = shs / sinim;
    const double sgs = sghs - cosim * shs;
    // Each total rate is the sun's part plus the moon's, per minute; Secular multiplies it by t.
    dedt = ses + s1[1] * kZnl * s5[1];
    didt = sis + s2[1] * kZnl * (z11[1] + z13[1]);
    dmdt = sls - kZnl * s3[1] * (z1[1] + z3[1] - 14.0 - 6.0 * emsq);
    const double sghl = s4[1] * kZnl * (z31[1] + z33[1] - 6.0);
    const double shll = equatorial ? 0.0 : -kZnl * s2[1] * (z21[1] + z23[1]);
    domdt = sgs + sghl;
    dnodt = shs;
    if (sinim != 0.0) {
        domdt = domdt - cosim / sinim * shll;
        dnodt = dnodt + shll / sinim;
    }

    // Resonance: a day (irez 1) or half a day with some eccentricity (2).
    if (nm < 0.0052359877 && nm > 0.0034906585)
        irez = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5)
        irez = 2;
    if (!irez)
        return;
    const double theta = std::fmod(fGsto, kTwoPi);
    // aonv grows as (nm/xke)^(2/3). Each higher-degree term below takes one more power of it.
    const double aonv = std::pow(nm / xke, 2.0 / 3.0);
    if (irez == 2) {
        constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9,
                         root52 = 1.1428639e-7, root54 = 2.1765803e-9;
        const double cosisq = cosim * cosim;
        const double eoc = em * emsq;
        const double g201 = -0.306 - (em - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        // The eccentricity polynomials switch form at em 0.65, g520 again at 0.715, and the g5xx
        // group at 0.7.
        if (em <= 0.65) {
            g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
            g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
            g520 = em > 0.715 ? -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc
                              : 1464.74 - 4664.75 * em + 3763.64 * emsq;
        }
        if (em < 0.7) {
            g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 = 9.84375 * sinim *
                            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                             0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 =
            29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 =
            29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        // temp1 starts as 3·nm²·aonv² for the degree-2 terms. It is multiplied by aonv once per
        // step, giving aonv³ for d32xx, aonv⁴ for d44xx and aonv⁵ for d52xx and d54xx.
        double temp1 = 3.0 * xno2 * ainv2;
        double temp = temp1 * root22;
        d2201 = temp * f220 * g201;
        d2211 = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d3210 = temp * f321 * g310;
        d3222 = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2.0 * temp1 * root44;
        d4410 = temp * f441 * g410;
        d4422 = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d5220 = temp * f522 * g520;
        d5232 = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d5421 = temp * f542 * g521;
        d5433 = temp * f543 * g533;
        // The half-day resonance angle uses twice the node and twice the sidereal angle. xfact is
        // that angle's rate minus the mean motion, so in Secular xldot = xni + xfact.
        xlamo = std::fmod(mo + nodeo + nodeo - theta - theta, kTwoPi);
        xfact = mdot + dmdt + 2.0 * (nodedot + dnodt - kRptim) - no;
    } else {
        constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        // del1 first holds the shared factor, which del2 and del3 read before it is overwritten
        // with its own final value; reordering these lines would change del2 and del3.
        del1 = 3.0 * nm * nm * aonv * aonv;
        del2 = 2.0 * del1 * f220 * g200 * q22;
        del3 = 3.0 * del1 * f330 * g300 * q33 * aonv;
        del1 = del1 * f311 * g310 * q31 * aonv;
        // The one-day resonance angle takes one node, one perigee and one sidereal angle.
        xlamo = std::fmod(mo + nodeo + argpo - theta, kTwoPi);
        xfact = mdot + (argpdot + nodedot) - kRptim + dmdt + domdt + dnodt - no;
    }
}

// The linear drift is added to the elements first; only a resonant orbit continues into the
// integration.
void DeepSpace::Secular(double t, MeanElements& m) const
{
    m.em += dedt * t;
    m.inclm += didt * t;
    m.argpm += domdt * t;
    m.nodem += dnodt * t;
    m.mm += dmdt * t;
    if (!irez)
        return;
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330,
                     g54 = 4.4108898;
    // Steps are 720 minutes long, and step2 = 720²/2 is the second-order factor. Because delt² is
    // positive, it keeps its sign when stepping backwards.
    constexpr double stepp = 720.0, step2 = 259200.0;
    const double theta = std::fmod(fGsto + t * kRptim, kTwoPi);
    // Euler-Maclaurin steps of half a day from the epoch towards t.
    const double delt = t > 0.0 ? stepp : -stepp;
    // Each call restarts from the epoch, so the work grows with |t|: about |t|/720 steps.
    double atime = 0.0, xli = xlamo, xni = fNo;
    double xndt = 0, xldot = 0, xnddt = 0, ft = 0;
    for (;;) {
        if (irez != 2) {
            xndt = del1 * std::sin(xli - fasx2) + del2 * std::sin(2.0 * (xli - fasx4)) +
                   del3 * std::sin(3.0 * (xli - fasx6));
            xldot = xni + xfact;
            xnddt = del1 * std::cos(xli - fasx2) + 2.0 * del2 * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * del3 * std::cos(3.0 * (xli - fasx6));
            xnddt = xnddt * xldot;
        } else {
            const double xomi = fArgpo + fArgpdot * atime;
            const double x2omi = xomi + xomi;
            const double x2li = xli + xli;
            xndt = d2201 * std::sin(x2omi + xli - g22) + d2211 * std::sin(xli - g22) +
                   d3210 * std::sin(xomi + xli - g32) + d3222 * std::sin(-xomi + xli - g32) +
                   d4410 * std::sin(x2omi + x2li - g44) + d4422 * std::sin(x2li - g44) +
                   d5220 * std::sin(xomi + xli - g52) + d5232 * std::sin(-xomi + xli - g52) +
                   d5421 * std::sin(xomi + x2li - g54) + d5433 * std::sin(-xomi + x2li - g54);
            xldot = xni + xfact;
            xnddt =
                d2201 * std::cos(x2omi + xli - g22) + d2211 * std::cos(xli - g22) +
                d3210 * std::cos(xomi + xli - g32) + d3222 * std::cos(-xomi + xli - g32) +
                d5220 * std::cos(xomi + xli - g52) + d5232 * std::cos(-xomi + xli - g52) +
                2.0 * (d4410 * std::cos(x2omi + x2li - g44) + d4422 * std::cos(x2li - g44) +
                       d5421 * std::cos(xomi + x2li - g54) + d5433 * std::cos(-xomi + x2li - g54));
            xnddt = xnddt * xldot;
        }
        // Worked example: t = 1500 steps to 720, then to 1440, and stops with ft = 60. For t =
        // −1000, delt is −720 and the loop stops at −720 with ft = −280.
        if (std::fabs(t - atime) < stepp) {
            ft = t - atime;
            break;
        }
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime = atime + delt;
    }
    // The last partial interval is covered by a second-order Taylor step from the derivatives at
    // atime.
    const double nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    // The mean anomaly is recovered by undoing the angles that xlamo added, which differ between
    // the two resonance kinds.
    m.mm = irez != 1 ? xl - 2.0 * m.nodem + 2.0 * theta : xl - m.nodem - m.argpm + theta;
    m.nm = nm;
}

void DeepSpace::Periodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                          double& mp) const
{
    // For each body, zf is its mean anomaly plus 2e·sin zm, a first-order true anomaly. The sun is
    // handled first, then the moon, with the same f2 and f3 forms.
    double zm = zmos + kZns * t;
    double zf = zm + 2.0 * kZes * std::sin(zm);
    double sinzf = std::sin(zf);
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = se2 * f2 + se3 * f3;
    const double sis = si2 * f2 + si3 * f3;
    const double sls = sl2 * f2 + sl3 * f3 + sl4 * sinzf;
    const double sghs = sgh2 * f2 + sgh3 * f3 + sgh4 * sinzf;
    const double shs = sh2 * f2 + sh3 * f3;
    zm = zmol + kZnl * t;
    zf = zm + 2.0 * kZel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = ee2 * f2 + e3 * f3;
    const double sil = xi2 * f2 + xi3 * f3;
    const double sll = xl2 * f2 + xl3 * f3 + xl4 * sinzf;
    const double sghl = xgh2 * f2 + xgh3 * f3 + xgh4 * sinzf;
    const double shll = xh2 * f2 + xh3 * f3;
    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;
    // Inclination and eccentricity are corrected first, because the branch choice and the sine and
    // cosine below use the corrected inclination.
    inclp = inclp + pinc;
    ep = ep + pe;
    const double sinip = std::sin(inclp), cosip = std::cos(inclp);
    // From 0.2 rad upwards the node and perigee corrections are divided by sin i directly.
    if (inclp >= 0.2) {
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        argpp = argpp + pgh;
        nodep = nodep + ph;
        mp = mp + pl;
        return;
    }
    // Near the equator the node is ill-defined: Lyddane's form.
    const double sinop = std::sin(nodep), cosop = std::cos(nodep);
    // Here the corrections act on sin i·sin Ω and sin i·cos Ω, which stay defined as i approaches
    // zero. The node is then recovered with atan2.
    double alfdp = sinip * sinop;
    double betdp = sinip * cosop;
    const double dalf = ph * cosop + pinc * cosip * sinop;
    const double dbet = -ph * sinop + pinc * cosip * cosop;
    alfdp = alfdp + dalf;
    betdp = betdp + dbet;
    nodep = std::fmod(nodep, kTwoPi);
    double xls = mp + argpp + cosip * nodep;
    const double dls = pl + pgh - pinc * nodep * sinip;
    xls = xls + dls;
    const double xnoh = nodep;
    nodep = std::atan2(alfdp, betdp);
    // This keeps the node continuous: with xnoh 6.2 and atan2 giving −0.05, the difference exceeds
    // π, so 2π is added to give about 6.23.
    if (std::fabs(xnoh - nodep) > M_PI)
        nodep = nodep < xnoh ? nodep + kTwoPi : nodep - kTwoPi;
    mp = mp + pl;
    // The perigee is what remains of the combined longitude xls after the corrected mean anomaly
    // and node are taken out.
    argpp = xls - mp - cosip * nodep;
}

} // namespace kt90::sky
