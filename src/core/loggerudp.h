// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rotor datagrams of contest loggers and SDR programs, read strictly:
// one element with known children, each holding a number or a word, and
// nothing else (no attributes, no nesting, no entities). A datagram that is
// not so is refused whole with why, and moves nothing.
//
//   N1MM Logger+   <N1MMRotor><rotor>Yagi</rotor><goazi>20.0</goazi>
//                  <offset>0.0</offset><bidirectional>0</bidirectional>
//                  <freqband>14</freqband></N1MMRotor>
//                  <N1MMRotor><stop>Yagi</stop></N1MMRotor>
//   PstRotator     <PST><AZIMUTH>85</AZIMUTH><ELEVATION>30</ELEVATION></PST>
//                  <PST><STOP>1</STOP></PST>, <PST><PARK>1</PARK></PST>,
//                  <PST>AZ?</PST>, <PST>EL?</PST>

#include <cstddef>
#include <optional>
#include <string>

namespace kt90 {

// The largest datagram taken; a longer one is refused.
constexpr std::size_t kLargestRotorDatagram = 1024;

struct N1mmMessage {
    std::string rotor;             // the rotor's name, as the logger knows it
    std::optional<double> azimuth; // where the antenna is to point (goazi)
    double offset = 0;             // degrees the antenna is turned from the rotor's heading
    bool bidirectional = false;    // the antenna works both ways: either end will do
    bool stop = false;
};
std::optional<N1mmMessage> ParseN1mm(const std::string& datagram, std::string& why);
// The heading sent back: <N1MMRotor><rotor>NAME</rotor><heading>123.4</heading></N1MMRotor>.
std::string N1mmHeading(const std::string& rotor, double azimuth);
// The rotor's azimuth for a message: goazi less the offset, and with a
// bidirectional antenna the end nearer `from` (0 ... 360).
double N1mmRotorAzimuth(const N1mmMessage& m, double from);

struct PstMessage {
    std::optional<double> azimuth, elevation;
    bool stop = false, park = false;
    bool askAzimuth = false, askElevation = false;
};
std::optional<PstMessage> ParsePst(const std::string& datagram, std::string& why);
// "AZ:123.4\r", "EL:30.0\r".
std::string PstAnswer(bool azimuth, double angle);

} // namespace kt90
