// SPDX-License-Identifier: GPL-3.0-or-later
// hostile: the running panel (kt90shot, the real main window, offscreen)
// against hostile peers on each of its sockets and hostile files. For every
// input: the longest wait for an answer from its rotator server (a probe
// asks every 50 ms: the event thread's longest stall), its peak resident
// memory, and whether what must be kept was kept. Exit status 1 when any
// input broke a bound.
//   hostile BIN_DIR [--seconds S] [--only NAME,...] [--stall-ms MS] [--rss-mib MIB]

#include "core/frames.h"
#include "core/kt90.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Milliseconds elapsed since t on the steady clock, as a double.
double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Binds a loopback listener on port, or on any free port when port is 0, and writes the bound
// number back into port. SO_REUSEADDR lets a port that freePort just released be bound again.
int listenTcp(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 8);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return fd;
}

// Binds a free loopback port and closes it at once, so its number can be written into the panel's
// settings before anything listens there.
int freePort()
{
    int port = 0;
    close(listenTcp(port));
    return port;
}

// Opens a fresh socket for each try, 20 ms apart, because the panel's server may not be listening
// yet. Returns -1 once deadlineMs has passed.
int connectTcp(int port, int deadlineMs)
{
    const auto start = Clock::now();
    while (msSince(start) < deadlineMs) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return fd;
        close(fd);
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// MSG_NOSIGNAL makes a peer that has gone away return false instead of raising SIGPIPE. A partial
// send also counts as false.
bool writeAll(int fd, const std::string& bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Sends as much of bytes as the socket takes now.
void writeSome(int fd, const std::string& bytes)
{
    // MSG_DONTWAIT returns at once when the socket buffer is full and drops the unsent rest, so a
    // flooding loop never blocks on a peer that does not read.
    [[maybe_unused]] const ssize_t n =
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The controller, honest or not.
struct Controller {
    // Honest answers every frame. Flood sprays random bytes once the block has been downloaded.
    // NoiseDigits rewrites bytes of position replies. GarbageFirst prefixes three bytes to every
    // reply except the block's. SilentAfterDownload answers only block reads after the first
    // download. NanLimits serves a block with non-finite motor limits.
    enum Mode { Honest, Flood, NoiseDigits, GarbageFirst, SilentAfterDownload, NanLimits };
    Mode mode = Honest;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;

    void start()
    {
        // The listener is bound here, before the thread starts, so port is already known when
        // settings() writes the panel's file.
        const int listener = listenTcp(port);
        thread = std::thread([this, listener] { serve(listener); });
    }
    ~Controller()
    {
        // The serving loop sees stop within one poll, at most 20 ms, so the join does not hang.
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void serve(int listener)
    {
        kt90::TktFRAMParams block;
        kt90::FillDefaults(block);
        // Both motors' angle limits are poisoned: NaN and +infinity for motor 0, -infinity and NaN
        // for motor 1.
        if (mode == NanLimits) {
            namespace m = kt90::offs::motorRec;
            using P = kt90::TktFRAMParams;
            block.setF32(P::motorField(0, m::min_angle), std::nanf(""));
            block.setF32(P::motorField(0, m::max_angle), HUGE_VALF);
            block.setF32(P::motorField(1, m::min_angle), -HUGE_VALF);
            block.setF32(P::motorField(1, m::max_angle), std::nanf(""));
        }
        // Fixed seed 7, so every run floods and corrupts with the same bytes.
        std::mt19937 random(7);
        std::string flood(64 * 1024, '\0');
        for (char& c : flood)
            c = static_cast<char>(random());
        int fd = -1;
        std::string held;
        bool downloaded = false;
        while (!stop) {
            pollfd p{fd >= 0 ? fd : listener, POLLIN, 0};
            // In Flood mode with a connection open, poll does not wait. Between incoming frames
            // the loop therefore writes as much flood as the socket takes, but only after the
            // block was downloaded.
            if (poll(&p, 1, mode == Flood && fd >= 0 ? 0 : 20) <= 0) {
                if (mode == Flood && fd >= 0 && downloaded)
                    writeSome(fd, flood);
                continue;
            }
            if (fd < 0) {
                fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof buf);
            // The panel closed the connection or it failed: any partial frame is dropped and the
            // loop accepts again, so a reconnecting panel starts clean.
            if (n <= 0) {
                close(fd);
                fd = -1;
                held.clear();
                continue;
            }
            held.append(buf, static_cast<std::size_t>(n));
            // Frames are 13 bytes, with the command at offset 11. A short tail waits for the rest,
            // e.g. 20 bytes read give one frame and 7 held.
            while (held.size() >= 13) {
                const auto command = static_cast<std::uint8_t>(held[11]);
                held.erase(0, 13);
                kt90::Frame reply;
                if (command == 0x4F) {
                    reply = kt90::blockReadReply(0, block.bytes.data(), kt90::kBlockSize);
                    downloaded = true;
                } else if (command == 0x3F) {
                    reply = kt90::outputsReply(0);
                } else {
                    reply = kt90::positionReply(10, 10, 20, 10);
                }
                // SilentAfterDownload still answers 0x4F, so the panel can download the block
                // again but gets no other reply.
                if (downloaded && mode == SilentAfterDownload && command != 0x4F)
                    continue;
                // Bytes 1–4 and 6–9 of each position reply are replaced with random values; the
                // other bytes stay as built.
                if (mode == NoiseDigits && command != 0x4F && command != 0x3F)
                    for (int i : {1, 2, 3, 4, 6, 7, 8, 9})
                        reply[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
                std::string out(reply.begin(), reply.end());
                // Each reply except the block arrives shifted by three bytes.
                if (mode == GarbageFirst && command != 0x4F)
                    out = "xyz" + out;
                writeAll(fd, out);
            }
        }
        if (fd >= 0)
            close(fd);
        close(listener);
    }
};

// The panel's rotator server asked "_" every 50 ms; the longest wait.
struct Probe {
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::atomic<bool> badPosition{false};
    // longest is plain, not atomic, because main reads it only after finish() has joined the
    // thread.
    double longest = 0;
    std::thread thread;

    void start()
    {
        thread = std::thread([this] { run(); });
    }
    void finish()
    {
        stop = true;
        thread.join();
    }
    void run()
    {
        // Allows the panel up to 15 s to start listening.
        int fd = connectTcp(port, 15000);
        int round = 0;
        while (!stop && fd >= 0) {
            // Every tenth question asks for the position: never a number the
            // frame cannot carry.
            const bool position = ++round % 10 == 0;
            const auto asked = Clock::now();
            if (!writeAll(fd, position ? "p\n" : "_\n"))
                break;
            std::string got;
            const std::size_t lines = position ? 2 : 1;
            // A position is two lines; a refusal one.
            const auto complete = [&] {
                const auto n = static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'));
                // A reply starting with RPRT is complete after one line, so a refused "p" does not
                // wait for a second line.
                return n >= lines || (n >= 1 && got.rfind("RPRT", 0) == 0);
            };
            while (!stop && !complete()) {
                pollfd p{fd, POLLIN, 0};
                // The 100 ms poll lets stop be seen even when the panel never answers. asked was
                // taken before the wait, so every empty poll counts toward the round trip.
                if (poll(&p, 1, 100) <= 0)
                    continue;
                char buf[256];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) {
                    close(fd);
                    fd = connectTcp(port, 5000); // dropped: come back
                    break;
                }
                got.append(buf, static_cast<std::size_t>(n));
            }
            // Nothing arrived: stopped, or dropped before any byte. The round counts neither as an
            // answer nor toward the longest wait.
            if (got.empty())
                continue;
            if (std::getenv("HOSTILE_TRACE"))
                std::fprintf(stderr, "answer after %.0f ms\n", msSince(asked));
            // The worst round trip seen so far, e.g. an answer after three empty polls reads as
            // over 300 ms.
            longest = std::max(longest, msSince(asked));
            ++answers;
            // Only position answers that are not refusals are checked. atof reads the first line's
            // azimuth; a value outside -360 ... 640 sets badPosition, and so does NaN, since both
            // comparisons are false for it.
            if (position && got.find("RPRT") == std::string::npos) {
                const double az = std::atof(got.c_str());
                if (!(az >= -360 && az <= 640))
                    badPosition = true;
            }
            // A pause of 50 ms between questions.
            std::this_thread::sleep_for(50ms);
        }
        if (fd >= 0)
            close(fd);
    }
};

// Once the child runs the panel: before its exec it is a copy of this
// program, with all this program holds.
long residentKiB(pid_t pid)
{
    // Returns 0 for any process not yet named kt90shot, so the harness's own memory is never taken
    // as the panel's.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != "kt90shot")
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // VmRSS is given in kB. atol starts after the 6-character prefix, skips the blanks and stops
    // at " kB".
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Outcome {
    double stallMs = 0;
    long peakKiB = 0;
    bool kept = true;
    bool answered = false;
    std::string note;
};

struct Station {
    std::string bin, dir, ini;
    Controller controller;
    // Each case's panel serves on its own port, chosen here at construction and written into
    // settings().
    int rotctlPort = freePort();
    pid_t panel = -1;
    // The probe comes once the attack has taken its places.
    std::atomic<bool> attackReady{true};
    // The panel runs as another user (when this is root), who may not read
    // a file of root's.
    bool otherUser = false;
    // The ranges \dump_state gave, and whether one was no number.
    std::atomic<int> ranges{0};
    std::atomic<bool> rangeNoNumber{false};

    std::string settings() const
    {
        std::ostringstream s;
        // The panel connects to the fake controller over TCP with a 500 ms timeout and 100 ms
        // polling, and serves on rotctlPort. The [Mine] section is the foreign line that
        // settingsKept looks for afterwards.
        s << "[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT=" << controller.port
          << "\nTimeout (ms)=500\nPooling (ms)=100\n[Rotctld]\nPort=" << rotctlPort
          << "\n[Mine]\nkeep=this line\n";
        return s.str();
    }
    void startPanel(bool track, int seconds)
    {
        // In the child, when asked and running as root, it drops to gid and uid 65534 and exits
        // with 126 if that fails. setgid must come first, since without root the group can no
        // longer change. It then selects Qt's offscreen platform, moves the runtime and config
        // directories into the case's directory, silences stderr and execs kt90shot; 127 means the
        // exec failed.
        panel = fork();
        if (panel == 0) {
            if (otherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(126);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const std::string shot = bin + "/kt90shot";
            const std::string png = dir + "/end.png";
            // The panel is told to wait the case's seconds plus 30, in ms, e.g. 5 gives "35000".
            // It is still running when stopPanel sends SIGTERM.
            const std::string wait = std::to_string((seconds + 30) * 1000);
            if (track)
                execl(shot.c_str(), shot.c_str(), ini.c_str(), png.c_str(), "--wait", wait.c_str(),
                      "--track", nullptr);
            else
                execl(shot.c_str(), shot.c_str(), ini.c_str(), png.c_str(), "--wait", wait.c_str(),
                      nullptr);
            _exit(127);
        }
    }
    // Ends the panel as a session end does; whether it ended by itself.
    bool stopPanel()
    {
        // SIGTERM first, then up to 200 checks 25 ms apart (5 s). A panel still running after that
        // is killed with SIGKILL and reaped, and false marks the case as not survived.
        kill(panel, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(panel, &status, WNOHANG) == panel)
                return true;
            std::this_thread::sleep_for(25ms);
        }
        kill(panel, SIGKILL);
        waitpid(panel, &status, 0);
        return false;
    }
};

// A hostile tracker at the conversation's socket.
struct Tracker {
    std::string path;
    std::string answer; // to each REQUEST, `repeat` times over
    int repeat = 1;
    std::string later; // sent once, after the first answer
    std::atomic<bool> stop{false};
    std::atomic<bool> dropped{false};
    std::thread thread;

    void start()
    {
        // Any old socket file at path is unlinked so bind can succeed. Copying at most sizeof
        // sun_path - 1 bytes into the zeroed struct keeps a terminating NUL.
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        unlink(path.c_str());
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 2);
        thread = std::thread([this, listener] { serve(listener); });
    }
    ~Tracker()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    void serve(int listener)
    {
        int fd = -1;
        std::string held;
        std::size_t laterSent = 0;
        bool answered = false;
        while (!stop) {
            pollfd p{fd >= 0 ? fd : listener, POLLIN, 0};
            // While idle, and after the first answer, later is sent without blocking, resuming at
            // laterSent, so a huge NOTICE goes out only as fast as the panel reads it.
            if (poll(&p, 1, 10) <= 0) {
                if (answered && fd >= 0 && laterSent < later.size()) {
                    const ssize_t n = send(fd, later.data() + laterSent, later.size() - laterSent,
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
                    laterSent += n > 0 ? static_cast<std::size_t>(n) : 0;
                }
                continue;
            }
            if (fd < 0) {
                fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[1024];
            const ssize_t n = read(fd, buf, sizeof buf);
            // The panel hung up: dropped records it and the loop accepts again.
            if (n <= 0) {
                dropped = true;
                close(fd);
                fd = -1;
                continue;
            }
            held.append(buf, static_cast<std::size_t>(n));
            // Each complete line is one request: ADVISE gets "OK", and anything else gets answer,
            // repeat times over.
            for (std::size_t end; (end = held.find('\n')) != std::string::npos;) {
                const std::string line = held.substr(0, end);
                held.erase(0, end + 1);
                if (std::getenv("HOSTILE_TRACE"))
                    std::fprintf(stderr, "tracker: %s\n", line.c_str());
                if (line.rfind("ADVISE", 0) == 0) {
                    writeAll(fd, "OK\n");
                } else {
                    // Whatever the panel takes of it; the rest is dropped.
                    for (int r = 0; r < repeat && !stop; ++r)
                        for (std::size_t at = 0; at < answer.size() && !stop;) {
                            const ssize_t w = send(fd, answer.data() + at, answer.size() - at,
                                                   MSG_NOSIGNAL | MSG_DONTWAIT);
                            // On EAGAIN it waits 1 ms and retries the rest. Any other error sets r
                            // to repeat, which ends both loops.
                            if (w > 0)
                                at += static_cast<std::size_t>(w);
                            else if (errno == EAGAIN)
                                std::this_thread::sleep_for(1ms);
                            else
                                r = repeat;
                            if (r == repeat)
                                break;
                        }
                    answered = true;
                }
            }
        }
        if (fd >= 0)
            close(fd);
        close(listener);
    }
};

// socket and name label the table row. before runs ahead of the panel, attack runs on its own
// thread while the panel does, and kept judges the result after the panel has ended.
struct Case {
    const char* name;
    const char* socket;
    std::function<void(Station&)> before; // set-up before the panel starts
    std::function<void(Station&, const std::atomic<bool>&)> attack; // while it runs
    std::function<bool(Station&)> kept;                             // after the panel ended
    Controller::Mode mode = Controller::Honest;
    bool track = false;
    // The panel refuses the file: it serves on the default port, and the
    // file stays byte for byte.
    bool refusedFile = false;
    bool otherUser = false;
};

// Repeats pattern until the string holds at least bytes; "p\n" up to 64 KiB gives exactly 65536.
std::string rotctlFlood(const std::string& pattern, std::size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += pattern;
    return s;
}

// A client that sends until stopped.
void client(Station& s, const std::atomic<bool>& stop, const std::string& bytes, bool read)
{
    const int fd = connectTcp(s.rotctlPort, 15000);
    if (fd < 0)
        return;
    // A client that does not read shrinks its receive buffer to 4096 bytes, so the panel's answers
    // back up against it quickly.
    if (!read) {
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    while (!stop) {
        writeSome(fd, bytes);
        if (read) {
            char buf[65536];
            // A reading client drains whatever has arrived without waiting and ignores it.
            [[maybe_unused]] const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        }
        std::this_thread::sleep_for(5ms);
    }
    close(fd);
}

bool settingsKept(Station& s)
{
    // Kept means the foreign [Mine] section is still there verbatim, whatever else the panel
    // rewrote.
    const std::string text = fileBytes(s.ini);
    return text.find("[Mine]\nkeep=this line\n") != std::string::npos;
}

// A client asking for the motors' ranges every 200 ms: each a number.
void askRanges(Station& s, const std::atomic<bool>& stop)
{
    const int fd = connectTcp(s.rotctlPort, 15000);
    // One \dump_state per round. It stops on a failed write, a closed socket or stop.
    while (fd >= 0 && !stop && writeAll(fd, "\\dump_state\n")) {
        std::string got;
        while (!stop && got.find("done\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[1024];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        // An answer without "done" ends the client, so ranges counts only complete answers; the
        // NaN case needs at least 5.
        if (got.find("done\n") == std::string::npos)
            break;
        ++s.ranges;
        // Any spelling of NaN or infinity anywhere in an answer marks the ranges as not a number.
        for (const char* word : {"nan", "inf", "NAN", "INF"})
            if (got.find(word) != std::string::npos)
                s.rangeNoNumber = true;
        std::this_thread::sleep_for(200ms);
    }
    if (fd >= 0)
        close(fd);
}

std::vector<Case> cases()
{
    const auto none = [](Station&, const std::atomic<bool>&) {};
    // Builds an attack that serves a Tracker at run/kt90dde/Orbitron.Tracking for as long as the
    // case runs. When the lambda returns, the Tracker's destructor stops and joins it.
    const auto conversation = [](std::string answer, std::string later = {}, int repeat = 1) {
        return [answer, later, repeat](Station& s, const std::atomic<bool>& stop) {
            Tracker t;
            t.path = s.dir + "/run/kt90dde/Orbitron.Tracking";
            t.answer = answer;
            t.repeat = repeat;
            t.later = later;
            mkdir((s.dir + "/run").c_str(), 0700);
            mkdir((s.dir + "/run/kt90dde").c_str(), 0700);
            t.start();
            while (!stop)
                std::this_thread::sleep_for(20ms);
        };
    };
    // 1 MiB of commas with no line end.
    const std::string mib(1 << 20, ',');
    return {
        {"controller floods between polls",
         "controller",
         {},
         none,
         settingsKept,
         Controller::Flood},
        {"position digits that are not digits",
         "controller",
         {},
         none,
         settingsKept,
         Controller::NoiseDigits},
        {"three garbage bytes before each reply",
         "controller",
         {},
         none,
         settingsKept,
         Controller::GarbageFirst},
        {"controller stalls after the download",
         "controller",
         {},
         none,
         settingsKept,
         Controller::SilentAfterDownload},
        {"NaN and infinite limits in the configuration block",
         "controller",
         {},
         askRanges,
         [](Station& s) { return settingsKept(s) && s.ranges >= 5 && !s.rangeNoNumber; },
         Controller::NanLimits},
        {"client never reads its answers",
         "rotator server",
         {},
         [](Station& s, const std::atomic<bool>& stop) {
             // A client that never reads, flooding \dump_state requests whose answers pile up in
             // the panel.
             client(s, stop, rotctlFlood("\\dump_state\n", 64 * 1024), false);
         },
         settingsKept},
        {"20 P lines at a time, stalled controller",
         "rotator server",
         {},
         [](Station& s, const std::atomic<bool>& stop) {
             // Twenty P lines per burst, azimuths 0 to 19, while the controller no longer answers.
             std::string lines;
             for (int az = 0; az < 20; ++az)
                 lines += "P " + std::to_string(az) + " 10\n";
             client(s, stop, lines, true);
         },
         settingsKept,
         Controller::SilentAfterDownload},
        {"four idle connections before the probe", "rotator server",
         [](Station& s) { s.attackReady = false; },
         [](Station& s, const std::atomic<bool>& stop) {
             // Four connections are held open first; only then does attackReady let the probe in
             // behind them.
             std::vector<int> idle;
             for (int i = 0; i < 4; ++i)
                 idle.push_back(connectTcp(s.rotctlPort, 15000));
             s.attackReady = true;
             while (!stop)
                 std::this_thread::sleep_for(20ms);
             for (int fd : idle)
                 close(fd);
         },
         settingsKept},
        {"1 MiB line without a line end",
         "rotator server",
         {},
         [mib](Station& s, const std::atomic<bool>& stop) { client(s, stop, mib, true); },
         settingsKept},
        {"a flood of p lines",
         "rotator server",
         {},
         [](Station& s, const std::atomic<bool>& stop) {
             client(s, stop, rotctlFlood("p\n", 64 * 1024), true);
         },
         settingsKept},
        {"answer line without a line end",
         "conversation",
         {},
         conversation(std::string(1 << 20, 'x'), {}, 512), // 512 MiB
         settingsKept,
         Controller::Honest,
         true},
        {"1.5 MB line of commas",
         "conversation",
         {},
         conversation("DATA 1500000\n" + std::string(1500000, ',')),
         settingsKept,
         Controller::Honest,
         true},
        {"NOTICE line of 3 MB",
         "conversation",
         {},
         conversation("DATA 7\nAZ1 EL2", "NOTICE " + std::string(3 << 20, ',')),
         settingsKept,
         Controller::Honest,
         true},
        {"random bytes",
         "conversation",
         {},
         conversation([] {
             // Fixed seed 3: the same 4 MiB of random bytes on every run.
             std::mt19937 r(3);
             std::string s(4 << 20, '\0');
             for (char& c : s)
                 c = static_cast<char>(r());
             return s;
         }()),
         settingsKept,
         Controller::Honest,
         true},
        {"settings file of 50 MB", "settings file",
         [](Station& s) {
             // Appends a 50 MiB comment line to the settings file.
             std::ofstream(s.ini, std::ios::app) << ";" << std::string(50 << 20, 'x') << "\n";
         },
         none, settingsKept, Controller::Honest, false, true},
        {"settings file with NUL bytes", "settings file",
         [](Station& s) { std::ofstream(s.ini, std::ios::app) << std::string(4, '\0'); }, none,
         settingsKept, Controller::Honest, false, true},
        {"settings file another user cannot read", "settings file",
         [](Station& s) {
             // Mode 0 leaves the file readable only by root, while the panel runs as uid 65534.
             chmod(s.ini.c_str(), 0);
             chmod(s.dir.c_str(), 0777); // for the picture the panel leaves
         },
         none, settingsKept, Controller::Honest, false, true, true},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "Usage: hostile BIN_DIR [--seconds S] [--only NAME,...] [--stall-ms MS] "
                     "[--rss-mib MIB]\n";
        return 2;
    }
    const std::string bin = argv[1];
    int seconds = 5;
    // Bounds by default: a stall of 500 ms and 200 MiB of RSS.
    double stallBound = 500; // the time-out the panel is given
    long rssBoundKiB = 200 * 1024;
    std::string only;
    // Options are read in pairs. An unknown name is skipped with its value, and a last option
    // without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (opt == "--only")
            only = argv[i + 1];
        else if (opt == "--stall-ms")
            stallBound = std::atof(argv[i + 1]);
        else if (opt == "--rss-mib")
            rssBoundKiB = std::atol(argv[i + 1]) * 1024;
    }
    // A write to a socket the panel has closed returns an error instead of ending the harness.
    std::signal(SIGPIPE, SIG_IGN);

    int tried = 0;
    int survived = 0;
    std::printf(
        "| socket | hostile input | longest stall (ms) | peak RSS (MiB) | kept | survived |\n");
    std::printf("|---|---|---:|---:|---|---|\n");
    for (const Case& c : cases()) {
        // Names match whole entries of the comma list; wrapping both sides in commas keeps one
        // name from matching inside another.
        if (!only.empty() &&
            ("," + only + ",").find("," + std::string(c.name) + ",") == std::string::npos)
            continue;
        char tmpl[] = "/tmp/kt90-hostile-XXXXXX";
        Station s;
        s.bin = bin;
        // mkdtemp replaces the X's with a new directory of the case's own.
        s.dir = mkdtemp(tmpl);
        s.ini = s.dir + "/norvakKT90dde.ini";
        s.controller.mode = c.mode;
        s.otherUser = c.otherUser;
        s.controller.start();
        std::ofstream(s.ini) << s.settings();
        if (c.before)
            c.before(s);
        // A file made unreadable is read back as it was written.
        const std::string before = c.otherUser ? s.settings() : fileBytes(s.ini);
        if (c.refusedFile)
            s.rotctlPort = 4533;
        mkdir((s.dir + "/run").c_str(), 0700);

        std::atomic<bool> stop{false};
        // The attack starts before the panel, so the tracker's socket is up first. attackReady
        // holds the probe back at most 500 × 20 ms = 10 s.
        std::thread attack([&] { c.attack(s, stop); });
        s.startPanel(c.track, seconds);
        for (int i = 0; i < 500 && !s.attackReady; ++i)
            std::this_thread::sleep_for(20ms);
        Probe probe;
        probe.port = s.rotctlPort;
        probe.start();
        Outcome o;
        const auto start = Clock::now();
        // Samples the panel's RSS every 50 ms for the case's seconds and keeps the peak.
        while (msSince(start) < seconds * 1000.0) {
            o.peakKiB = std::max(o.peakKiB, residentKiB(s.panel));
            std::this_thread::sleep_for(50ms);
        }
        // The attack stops first, then the probe, then the panel, so the probe's longest wait
        // covers the whole attack.
        stop = true;
        attack.join();
        probe.finish();
        const bool ended = s.stopPanel();
        // Read permission is restored so the file can be read back and removed.
        if (c.otherUser)
            chmod(s.ini.c_str(), 0600);
        o.stallMs = probe.longest;
        o.answered = probe.answers > 0;
        // A refused-file case needs the settings file unchanged byte for byte; other cases use
        // their own kept. A bad position from the probe fails either kind.
        o.kept = (c.refusedFile ? fileBytes(s.ini) == before : c.kept(s)) && !probe.badPosition;
        // Survival needs all five: the panel ended after SIGTERM, the probe got an answer, the
        // settings were kept, and the stall and RSS stayed within bounds.
        const bool ok =
            ended && o.answered && o.kept && o.stallMs <= stallBound && o.peakKiB <= rssBoundKiB;
        ++tried;
        survived += ok ? 1 : 0;
        std::printf("| %s | %s | %.0f | %.1f | %s | %s |\n", c.socket, c.name, o.stallMs,
                    o.peakKiB / 1024.0, o.kept ? "yes" : "NO",
                    ok ? "yes"
                       : (!ended        ? "NO (did not end)"
                          : !o.answered ? "NO (no answer)"
                                        : "NO"));
        std::fflush(stdout);
        // Removes the case's temporary directory with everything the panel left there.
        std::system(("rm -rf " + s.dir).c_str());
    }
    std::printf("\n%d tried, %d survived with nothing lost (bounds: stall %.0f ms, RSS %ld MiB)\n",
                tried, survived, stallBound, rssBoundKiB / 1024);
    // Exits 0 only when every case tried survived; when --only matches no case, it also exits 0.
    return survived == tried ? 0 : 1;
}
