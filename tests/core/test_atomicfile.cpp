// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/filereading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kt90;

namespace {

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/kt90-atomic-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(path.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
        return names;
    }
};

// Runs what in a child process as user and group 65534 (nobody); returns
// what it returned, or why it could not run. Only root can do this.
std::string asNobody(const std::function<std::string()>& what)
{
    int report[2];
    if (pipe(report) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        close(report[0]);
        std::string result = "setuid failed";
        if (setgid(65534) == 0 && setuid(65534) == 0)
            result = what();
        if (::write(report[1], result.data(), result.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(report[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<std::size_t>(n));
    close(report[0]);
    waitpid(child, nullptr, 0);
    return result;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AtomicFile, ReplacesKeepingPermissionsAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string target = dir.file("a.ktcfg");
    std::ofstream(target) << std::string(1000, 'x');
    chmod(target.c_str(), 0640);
    WriteFileAtomically(target, "abc", 3);
    EXPECT_EQ(contents(target), "abc");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.ktcfg"});
}

TEST(AtomicFile, WritesThroughASymbolicLink)
{
    TempDir dir;
    const std::string real = dir.file("real");
    const std::string link = dir.file("link");
    std::ofstream(real) << "old";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    WriteFileAtomically(link, "new", 3);
    EXPECT_EQ(contents(real), "new");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// In a sticky folder that everybody may write (as /tmp), another user
// plants a link where root will save: root must not replace the file the
// link names. Nor may a file change hands by being saved.
TEST(AtomicFile, LinksOfOtherUsersAreNotFollowedAndOwnersAreKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
    TempDir rootOnly;
    const std::string secret = rootOnly.file("secret");
    std::ofstream(secret) << "root's";
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    // One in the sticky folder, one in a folder of nobody's own inside it
    // (where the kernel's own rule for sticky folders does not reach).
    const std::string planted = dir.file("cfg.ktcfg");
    const std::string inTheirFolder = dir.file("x/cfg.ktcfg");
    ASSERT_EQ(asNobody([&] {
                  return symlink(secret.c_str(), planted.c_str()) == 0 &&
                                 mkdir(dir.file("x").c_str(), 0755) == 0 &&
                                 symlink(secret.c_str(), inTheirFolder.c_str()) == 0
                             ? ""
                             : "no link";
              }),
              "");
    // Root's own link to a file of nobody's is no better.
    const std::string theirs = dir.file("theirs");
    std::ofstream(theirs) << "nobody's";
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const std::string mine = dir.file("mine");
    ASSERT_EQ(symlink(theirs.c_str(), mine.c_str()), 0);
    struct Case {
        std::string link;
        const char* why;
    };
    const char* const another = "Not following a symbolic link that belongs to another user";
    for (const Case& c : {Case{planted, another}, Case{inTheirFolder, another},
                          Case{mine, "Not following a symbolic link to a file of another user"}}) {
        try {
            WriteFileAtomically(c.link, "abc", 3);
            ADD_FAILURE() << c.link << ": written";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.why);
        }
        struct stat st;
        ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;
    }
    EXPECT_EQ(contents(secret), "root's");
    EXPECT_EQ(contents(theirs), "nobody's");

    // Root saving nobody's file keeps it nobody's, with its mode.
    ASSERT_EQ(chmod(theirs.c_str(), 0640), 0);
    WriteFileAtomically(theirs, "new", 3);
    struct stat st;
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(theirs), "new");

    // Nobody saving root's file (writable by all, in a folder all may
    // write) cannot give it back to root: refused, the file as it was.
    const std::string shared = dir.file("shared.ini");
    std::ofstream(shared) << "root's";
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    EXPECT_EQ(asNobody([&]() -> std::string {
                  try {
                      WriteFileAtomically(shared, "abc", 3);
                      return "written";
                  } catch (const Error& e) {
                      return e.what();
                  }
              }),
              "Cannot keep the file's owner: Operation not permitted");
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(contents(shared), "root's");
    EXPECT_EQ(dir.entries().size(), 5u) << "a temporary was left";
    EXPECT_EQ(rootOnly.entries(), std::vector<std::string>{"secret"});
}

TEST(AtomicFile, FailureSaysWhyAndLeavesNothing)
{
    TempDir dir;
    try {
        WriteFileAtomically(dir.file("missing/a"), "abc", 3);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(AtomicFile, ATargetThatIsNotAFileIsRefused)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(fifo.c_str(), dir.file("to-fifo").c_str()), 0);
    struct Case {
        std::string target;
        const char* why;
    };
    std::vector<Case> cases = {
        {fifo, "Not a regular file"},
        {dir.file("to-fifo"), "Not a regular file"},
        {dir.file("folder"), "Is a directory"},
    };
    // A device node of its own (only root may make one), never /dev's.
    const std::string device = dir.file("null");
    if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        cases.push_back({device, "Not a regular file"});
    for (const Case& c : cases) {
        try {
            WriteFileAtomically(c.target, "abc", 3);
            ADD_FAILURE() << c.target << ": no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.why) << c.target;
        }
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (cases.size() == 4) {
        ASSERT_EQ(stat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_EQ(dir.entries().size(), cases.size()) << "nothing but the targets";
}

#include "core/settingsfile.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>

namespace {

// A child that rewrites the file without end, telling the parent after every
// completed write; the parent kills it at such a moment, so that the kill
// lands somewhere inside the next write.
template <class Write> void killDuringWrites(Write write, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            for (int i = 0;; ++i) {
                write(i);
                const char b = 1;
                if (::write(progress[1], &b, 1) != 1)
                    _exit(0);
            }
        }
        close(progress[1]);
        // Let a few writes complete, more in later rounds.
        for (int seen = 0; seen < 1 + round % 7;) {
            pollfd p{progress[0], POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 5000), 1) << "the writer stalled";
            char b;
            seen += static_cast<int>(read(progress[0], &b, 1));
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(progress[0]);
    }
}

} // namespace

TEST(AtomicFile, AKillDuringAConfigurationSaveNeverLeavesACutFile)
{
    TempDir dir;
    const std::string target = dir.file("a.ktcfg");
    const auto block = [](int i) { return std::string(496, static_cast<char>('A' + i % 26)); };
    killDuringWrites([&](int i) { WriteFileAtomically(target, block(i).data(), 496); }, 40);
    // What the last killed writer left goes with the next save.
    WriteFileAtomically(target, block(0).data(), 496);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.ktcfg"});
    const std::string got = contents(target);
    ASSERT_EQ(got.size(), 496u);
    EXPECT_EQ(got, std::string(496, got[0])) << "a mixture of two saves";
}

TEST(AtomicFile, TheNextWriteRemovesWhatAKilledWriterLeft)
{
    TempDir dir;
    const std::string target = dir.file("a.ktcfg");
    // A process that has ended, and one that still runs (this one's parent).
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = "a.ktcfg.tmp-" + std::to_string(gone) + "-0";
    const std::string alive = "a.ktcfg.tmp-" + std::to_string(getppid()) + "-0";
    const std::string other = "b.ktcfg.tmp-" + std::to_string(gone) + "-0";
    for (const std::string& name : {dead, alive, other})
        std::ofstream(dir.file(name.c_str())) << "cut";
    WriteFileAtomically(target, "abc", 3);
    std::vector<std::string> left = dir.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.ktcfg", alive, other}));
}

TEST(AtomicFile, AKillDuringASettingsWriteKeepsEveryOtherLine)
{
    TempDir dir;
    const std::string ini = dir.file("norvakKT90dde.ini");
    std::ofstream(ini) << "; kept\n[Options]\nHOST IP=10.0.0.5\nPooling (ms)=250\n[Other]\nx=1\n";
    killDuringWrites(
        [&](int i) { SettingsFile(ini).WriteInteger("Options", "Pooling (ms)", 200 + i % 2 * 50); },
        40);
    const std::string got = contents(ini);
    EXPECT_TRUE(got == "; kept\n[Options]\nHOST IP=10.0.0.5\nPooling (ms)=250\n[Other]\nx=1\n" ||
                got == "; kept\n[Options]\nHOST IP=10.0.0.5\nPooling (ms)=200\n[Other]\nx=1\n")
        << got;
}

// The user's configuration folder is made with the first setting written; a
// folder that cannot be made is said with its reason.
TEST(SettingsFileWrite, MakesItsFolderOrSaysWhyNot)
{
    TempDir dir;
    SettingsFile fresh(dir.file("config/norvakKT90dde/norvakKT90dde.ini"));
    fresh.WriteInteger("Options", "Pooling (ms)", 500);
    EXPECT_EQ(contents(fresh.path()), "[Options]\nPooling (ms)=500\n");

    std::ofstream(dir.file("a-file")) << "x";
    SettingsFile blocked(dir.file("a-file/norvakKT90dde.ini"));
    try {
        blocked.WriteInteger("Options", "Pooling (ms)", 500);
        FAIL() << "written below a file";
    } catch (const EUnableToWrite& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocked.path());
        EXPECT_FALSE(e.reason().empty());
    }
}

namespace {

const std::string kUserSettings =
    "[Options]\nHOST IP=10.0.0.5\nHOST PORT=4001\n[Rotctld]\nEnabled=1\n[Mine]\nnote=keep\n";

// What a settings file gives and does when it cannot be used: no values, the
// reason, and a write that is refused and leaves the file alone. Returns the
// first thing that differs, empty when all holds.
std::string refusedWithoutHarm(const std::string& path, const std::string& why)
{
    const std::string before = contents(path);
    SettingsFile ini(path);
    if (ini.ReadString("Options", "HOST IP", "fallback") != "fallback")
        return "a value was read";
    if (ini.Problem().find(why) == std::string::npos)
        return "problem \"" + ini.Problem() + "\", not \"" + why + "\"";
    try {
        ini.WriteString("Options", "Connect via", "ETH");
        return "written";
    } catch (const EUnableToWrite& e) {
        if (e.reason().find(why) == std::string::npos)
            return "reason \"" + e.reason() + "\"";
    }
    if (contents(path) != before)
        return "the file changed";
    return "";
}

} // namespace

// A settings file the program cannot take was replaced by one holding the
// single key written, losing host, port and the user's own sections.
TEST(SettingsFileRead, AFileThatCannotBeTakenIsNeverWrittenOver)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"large.ini", kUserSettings + ";" + std::string(1 << 20, 'x') + "\n", "larger than 1 MiB"},
        {"binary.ini", kUserSettings + std::string(3, '\0'), "NUL bytes"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.file(c.name), std::ios::binary) << c.text;
        EXPECT_EQ(refusedWithoutHarm(dir.file(c.name), c.why), "") << c.name;
    }
    ASSERT_EQ(mkdir(dir.file("folder.ini").c_str(), 0700), 0);
    EXPECT_EQ(refusedWithoutHarm(dir.file("folder.ini"), "Is a directory"), "");
}

TEST(SettingsFileRead, AnUnreadableFileIsNeverWrittenOver)
{
    TempDir dir;
    const std::string path = dir.file("norvakKT90dde.ini");
    std::ofstream(path) << kUserSettings;
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(refusedWithoutHarm(path, "Permission denied"), "");
        chmod(path.c_str(), 0600);
        EXPECT_EQ(contents(path), kUserSettings);
        return;
    }
    // Root reads anything: another user tries, in a folder that user may
    // write, so that only the rule keeps the file.
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    EXPECT_EQ(asNobody([&] { return refusedWithoutHarm(path, "Permission denied"); }), "");
    EXPECT_EQ(contents(path), kUserSettings);
}

// Values are parsed once per version of the file, and every change on disk,
// by this program or another, is seen.
TEST(SettingsFileRead, FollowsEveryChangeOnDisk)
{
    TempDir dir;
    const std::string path = dir.file("norvakKT90dde.ini");
    const SettingsFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Options", "Pooling (ms)", 1), 1);
    std::ofstream(path) << "[Options]\nPooling (ms)=250\n";
    EXPECT_EQ(ini.ReadInteger("Options", "Pooling (ms)", 1), 250);
    std::ofstream(path) << "[Options]\nPooling (ms)=500\n"; // same size, in place
    EXPECT_EQ(ini.ReadInteger("Options", "Pooling (ms)", 1), 500);
    SettingsFile(path).WriteInteger("Options", "Pooling (ms)", 750); // renamed over it
    EXPECT_EQ(ini.ReadInteger("Options", "Pooling (ms)", 1), 750);
    std::remove(path.c_str());
    EXPECT_EQ(ini.ReadInteger("Options", "Pooling (ms)", 1), 1);
    EXPECT_EQ(ini.Problem(), "");
}

// What the program is pointed at is read only when it is a regular file, and
// never past the limit: opening a FIFO waited for a writer for ever (a
// configuration file chosen by mistake froze the window).
TEST(ReadRegularFile, ReadsRegularFilesOnlyAndNoMoreThanAsked)
{
    TempDir dir;
    std::ofstream(dir.file("short")) << "abc";
    std::ofstream(dir.file("long")) << std::string(100, 'x');
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    struct Case {
        std::string path;
        std::string bytes, problem;
    };
    const Case cases[] = {
        {dir.file("short"), "abc", ""},
        {dir.file("long"), std::string(10, 'x'), ""},
        {dir.file("missing"), "", "No such file or directory"},
        {dir.file("short/below"), "", "Not a directory"},
        {dir.file("folder"), "", "Is a directory"},
        {dir.file("fifo"), "", "Not a regular file"},
        {dir.file("link-to-fifo"), "", "Not a regular file"},
        {"/dev/zero", "", "Not a regular file"},
    };
    for (const Case& c : cases) {
        const FileRead r = ReadRegularFile(c.path, 10);
        EXPECT_EQ(r.bytes, c.bytes) << c.path;
        EXPECT_EQ(r.problem, c.problem) << c.path;
    }
}
