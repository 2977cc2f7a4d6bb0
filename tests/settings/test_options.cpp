// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/stationsettings.h"
#include "settings/frameOptions.h"
#include "support/fakeserialport.h"

#include "core/errors.h"
#include "link/unhandled.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

struct FakeLister : IPortLister {
    QStringList ports;
    std::vector<TRefusedPort> refused;
    QStringList ListSerialPorts() override { return ports; }
    std::vector<TRefusedPort> RefusedPorts() const override { return refused; }
};

class OptionsPage : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // `ini` is declared after `dir` because members are built in declaration order, and
    // `dir.filePath` needs the temporary folder to exist first. A test may replace the path before
    // calling `open()`.
    QString ini = dir.filePath("norvakKT90dde.ini");
    FakeSerialPort cp;
    FakeLister lister;
    // Holds each value the page passes to its show-power callback, in call order, so tests can
    // check when and with what the callback ran.
    std::vector<bool> powerShown;
    std::unique_ptr<TOptionsFrame> page;

    // Each test starts with the fake port closed; tests that need an open port set `cp.opened`
    // themselves, after `open()` or before it.
    void SetUp() override { cp.opened = false; }

    void open()
    {
        // Builds a fresh page on the current `ini` path, fake port and lister. The constructor
        // already reads the settings and lists the ports, so `lister` and the stored file must be
        // set up before this call.
        page = std::make_unique<TOptionsFrame>(nullptr, ini, cp, lister,
                                               [this](bool on) { powerShown.push_back(on); });
    }
    // Destroys the page. The tests show that this is when the connection kind gets written, so
    // `stored("Connect via")` is checked only after `close()`.
    void close() { page.reset(); }

    // Replaces the whole file. `ASSERT_TRUE` in a void helper leaves only this helper on failure,
    // not the calling test.
    void store(const QByteArray& text)
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Returns the raw bytes, or an empty array when the file does not exist or cannot be opened.
    QByteArray file() const
    {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Reads through a new `SettingsFile` each time, so it sees what is on disk now. The
    // `"<missing>"` default tells an absent key apart from an empty value, as the Clear test
    // relies on.
    QString stored(const char* key) const
    {
        return QString::fromStdString(
            kt90::SettingsFile(ini.toStdString()).ReadString("Options", key, "<missing>"));
    }
    // Separators become `"-"`, so a menu with only its fixed items reads as `{"Cancel", "Clear",
    // "-"}`.
    QStringList menuCaptions(QMenu* m) const
    {
        QStringList c;
        for (QAction* a : m->actions())
            c << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return c;
    }
    // Triggers the first action whose caption matches exactly. A missing caption is a non-fatal
    // failure, so the test goes on.
    void pick(QMenu* m, const QString& caption)
    {
        for (QAction* a : m->actions())
            if (a->text() == caption) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << caption.toStdString();
    }
};

} // namespace

// Hand-edited values the menus do not offer: outside their range the
// nearest end, inside it as written.
TEST_F(OptionsPage, IntervalsOutsideTheMenusAreTakenIntoTheirRange)
{
    // Each row is written as the whole settings file. For example, a pooling of "0" comes back as
    // 200, "99999999999" (beyond `int`) as 2000, and "333" stays 333; a timeout of "-1" becomes
    // 200 and "2001" becomes 2000.
    const struct {
        const char* pooling;
        const char* timeout;
        int pollMs, timeoutMs;
    } cases[] = {
        {"0", "-1", 200, 200},
        {"99999999999", "2001", 2000, 2000},
        {"333", "1999", 333, 1999},
    };
    // Every row builds and closes its own page, so no value read for one row carries over to the
    // next.
    for (const auto& c : cases) {
        store(QByteArray("[Options]\nPooling (ms)=") + c.pooling + "\nTimeout (ms)=" + c.timeout +
              "\n");
        open();
        EXPECT_EQ(page->Pooling(), c.pollMs) << c.pooling;
        EXPECT_EQ(page->Timeout(), c.timeoutMs) << c.timeout;
        close();
    }
}

TEST_F(OptionsPage, WithoutASettingsFile)
{
    open();
    // Rates are captioned with a space between thousands, so 460800 shows as "460 800".
    EXPECT_EQ(page->lbBaud->text(), "460 800");
    EXPECT_EQ(page->GetBaudrate(), 460800);
    // Intervals under 1000 get one leading space, so 250 reads " 250".
    EXPECT_EQ(page->lbPool->text(), " 250");
    EXPECT_EQ(page->lbTimeout->text(), " 500");
    EXPECT_EQ(page->Pooling(), 250);
    EXPECT_EQ(page->Timeout(), 500);
    EXPECT_EQ(page->lbPort->text(), "not selected");
    EXPECT_TRUE(page->rbtRS232->isChecked());
    EXPECT_FALSE(page->rbtETH->isChecked());
    // With RS232 chosen, the Ethernet captions and fields start disabled while the port caption
    // stays enabled.
    for (QWidget* w : {static_cast<QWidget*>(page->Label3), static_cast<QWidget*>(page->Label5),
                       static_cast<QWidget*>(page->edIP), static_cast<QWidget*>(page->edPort)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(page->lbPort->isEnabled());
    EXPECT_EQ(page->edIP->text(), "0.0.0.0");
    EXPECT_EQ(page->edPort->text(), "23");
    EXPECT_FALSE(page->chbShowPower->isChecked());
    // The constructor calls the callback once with the stored (here default) value.
    EXPECT_EQ(powerShown, std::vector<bool>{false});
    EXPECT_EQ(page->Button1->text(), "Connect");
    EXPECT_EQ(page->ConnectTag(), 0);
    EXPECT_FALSE(page->LabelConnectionError->isVisibleTo(page.get()));
    EXPECT_FALSE(QFile::exists(ini)) << "created only by the first write";
    EXPECT_EQ(menuCaptions(page->pmnBaud), TOptionsFrame::RateCaptions());
    EXPECT_EQ(menuCaptions(page->pmnPooling), TOptionsFrame::IntervalCaptions());
    // With no ports listed, the menu holds only its three fixed entries.
    EXPECT_EQ(menuCaptions(page->pmnPorts), (QStringList{"Cancel", "Clear", "-"}));
    close();
    EXPECT_EQ(stored("Connect via"), "COM (RS232)");
}

TEST_F(OptionsPage, StoredValues)
{
    struct Case {
        QByteArray ini;
        QString baud;
        int pooling;
        QString poolText;
    };
    // Index 4 maps to "9 600" and index 8 to "115 200". A pooling of "abc" is not a number and
    // falls back to 250. The last row uses a lower-case section and keys, and they are still
    // found.
    const Case cases[] = {
        {"[Options]\nBaudrate index=4\nPooling (ms)=333\n", "9 600", 333, " 333"},
        {"[Options]\nBaudrate index=99\nPooling (ms)=abc\n", "9 600", 250, " 250"},
        {"[Options]\nBaudrate index=8\nPooling (ms)=1250\n", "115 200", 1250, "1 250"},
        // Beyond the menu's range: its nearest end.
        {"[options]\nbaudrate index=-1\npooling (ms)=12345\n", "9 600", 2000, "2 000"},
    };
    for (const auto& c : cases) {
        store(c.ini);
        open();
        EXPECT_EQ(page->lbBaud->text(), c.baud);
        EXPECT_EQ(page->Pooling(), c.pooling);
        EXPECT_EQ(page->lbPool->text(), c.poolText);
        close();
    }
}

// A port name written by another program in an 8-bit code came back as
// U+FFFD; it is shown as the text it is and its bytes stay as they were.
TEST_F(OptionsPage, AnEightBitPortNameStaysAsItWas)
{
    // The file starts with a UTF-8 byte-order mark, and the port name holds a single 0xE9 byte,
    // which is not valid UTF-8.
    const QByteArray before =
        "\xEF\xBB\xBF[Options]\nSelected port=/dev/ttyS\xE9rie\nHOST IP=10.0.0.5\n";
    store(before);
    open();
    EXPECT_EQ(page->SelectedPort(), QString::fromUtf8("/dev/ttySérie"));
    EXPECT_EQ(page->edIP->text(), "10.0.0.5") << "the section behind the byte-order mark is read";
    close();
    // After closing, the file is the original bytes with one line added to the existing section,
    // so the port line is never re-encoded.
    EXPECT_EQ(file(), before + "Connect via=COM (RS232)\n")
        << "one section, the port's bytes unchanged";

    // The same name spelled in UTF-8 reads the same and is kept as UTF-8 at the start of the file.
    store("[Options]\nSelected port=/dev/ttyS\xC3\xA9rie\n"); // UTF-8
    open();
    EXPECT_EQ(page->SelectedPort(), QString::fromUtf8("/dev/ttySérie"));
    close();
    EXPECT_TRUE(file().startsWith("[Options]\nSelected port=/dev/ttyS\xC3\xA9rie\n"));
}

TEST_F(OptionsPage, TheIntervalMenuFromTheTimeOutChangesOnlyTheTimeOut)
{
    open();
    // `pmnPooling` serves both interval captions. The pick goes to whichever caption opened the
    // menu, here the timeout. The wait covers the popup showing after the press.
    QTest::mousePress(page->lbTimeout, Qt::RightButton); // any button opens it
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->pmnPooling->isVisible(); }, 1000));
    pick(page->pmnPooling, "1 000");
    EXPECT_EQ(page->Timeout(), 1000);
    EXPECT_EQ(page->lbTimeout->text(), "1 000");
    EXPECT_EQ(page->lbPool->text(), " 250");
    EXPECT_EQ(page->Pooling(), 250);
    EXPECT_EQ(stored("Timeout (ms)"), "1000");
    // Only the timeout key was written; the pooling key still does not exist.
    EXPECT_EQ(stored("Pooling (ms)"), "<missing>");

    // A left press on the pooling caption opens the same menu, which now targets pooling.
    QTest::mousePress(page->lbPool, Qt::LeftButton);
    pick(page->pmnPooling, "2 000");
    EXPECT_EQ(page->Pooling(), 2000);
    EXPECT_EQ(stored("Pooling (ms)"), "2000");
}

TEST_F(OptionsPage, ConnectionKindIsWrittenOnlyAtTheEnd)
{
    // A lower-case stored kind still selects Ethernet, so the match ignores case.
    store("[Options]\nConnect via=eth (rj45)\n");
    open();
    EXPECT_TRUE(page->rbtETH->isChecked());
    EXPECT_TRUE(page->edIP->isEnabled());
    EXPECT_FALSE(page->lbBaud->isEnabled());
    // Clicking the caption next to the radio button selects it.
    QTest::mouseClick(page->lbRS232, Qt::LeftButton);
    EXPECT_TRUE(page->rbtRS232->isChecked());
    EXPECT_EQ(stored("Connect via"), "eth (rj45)") << "not before the page goes";
    close();
    EXPECT_EQ(stored("Connect via"), "COM (RS232)");

    // An unknown kind checks neither radio button and enables both sides. On close it is written
    // back in upper case.
    store("[Options]\nConnect via=Bluetooth\n");
    open();
    EXPECT_FALSE(page->rbtRS232->isChecked());
    EXPECT_FALSE(page->rbtETH->isChecked());
    EXPECT_TRUE(page->edIP->isEnabled());
    EXPECT_TRUE(page->lbPort->isEnabled());
    close();
    EXPECT_EQ(stored("Connect via"), "BLUETOOTH");
}

TEST_F(OptionsPage, ARatePickReopensAnOpenPort)
{
    open();
    // Resetting `opens` makes it count only the reopen caused by the pick.
    cp.opened = true;
    cp.opens = 0;
    // With the port open, a rate pick sets the rate, reopens the port once and stores the menu
    // index (8 for "115 200").
    pick(page->pmnBaud, "115 200");
    EXPECT_EQ(cp.rate, 115200);
    EXPECT_TRUE(cp.opened);
    EXPECT_EQ(cp.opens, 1);
    EXPECT_EQ(stored("Baudrate index"), "8");
    EXPECT_EQ(page->lbBaud->text(), "115 200");

    // With the port closed, a pick changes the rate but opens nothing.
    cp.opened = false;
    pick(page->pmnBaud, "9 600");
    EXPECT_FALSE(cp.opened);
    EXPECT_EQ(cp.opens, 1);
    EXPECT_EQ(page->GetBaudrate(), 9600);
}

TEST_F(OptionsPage, LeavingTheHostFieldsWritesThem)
{
    store("[Options]\nConnect via=ETH (RJ45)\n");
    open();
    // The page must be shown and active for focus changes to happen; leaving a field is what
    // writes it.
    page->show();
    QApplication::setActiveWindow(page.get());
    page->edIP->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->edIP->hasFocus(); }, 1000));
    page->edIP->setText("not an address");
    page->edPort->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->edPort->hasFocus(); }, 1000));
    // The address is stored as typed, with no check that it is an address.
    EXPECT_EQ(stored("HOST IP"), "not an address");
    // Typed after the existing "23", the "x" is refused, leaving "2380".
    QTest::keyClicks(page->edPort, "8x0");
    EXPECT_EQ(page->edPort->text(), "2380") << "only digits are taken";
    page->Button1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->Button1->hasFocus(); }, 1000));
    EXPECT_EQ(stored("HOST PORT"), "2380");
}

TEST_F(OptionsPage, TheLabelTogglesLikeTheBox)
{
    open();
    QTest::mouseClick(page->chbShowPower, Qt::LeftButton);
    EXPECT_TRUE(page->chbShowPower->isChecked());
    EXPECT_EQ(stored("Show power outs"), "1");
    QTest::mouseClick(page->Label7, Qt::LeftButton);
    EXPECT_FALSE(page->chbShowPower->isChecked());
    EXPECT_EQ(stored("Show power outs"), "0");
    // Four calls in this order: false from the constructor, then true, false and false.
    EXPECT_EQ(powerShown, (std::vector<bool>{false, true, false, false}));
    close();
    // A stored true ticks the box and is written back.
    open();
    EXPECT_FALSE(page->chbShowPower->isChecked());
    store("[Options]\nShow power outs=5\n");
    close();
    // Cleared so that `back()` reflects only the new page.
    powerShown.clear();
    open();
    EXPECT_TRUE(page->chbShowPower->isChecked());
    EXPECT_EQ(stored("Show power outs"), "1");
    EXPECT_EQ(powerShown.back(), true);
}

TEST_F(OptionsPage, OtherSectionsAndCommentsStayByteForByte)
{
    // The file uses CRLF line ends, a leading comment, spaces around `=` and trailing spaces, and
    // has no final line end.
    const QByteArray before = "; written by hand\r\n[Radio]\r\nrig = 2  \r\n\r\n[Options]\r\n"
                              "Pooling (ms) = 500\r\n; keep me\r\n[Tail]\r\nx=1";
    store(before);
    open();
    pick(page->pmnBaud, "600");
    // The new key goes after the last key of `[Options]`, ahead of its comment line and with CRLF.
    // The `Pooling` line keeps its spacing.
    EXPECT_EQ(file(),
              QByteArray("; written by hand\r\n[Radio]\r\nrig = 2  \r\n\r\n[Options]\r\n"
                         "Pooling (ms) = 500\r\nBaudrate index=0\r\n; keep me\r\n[Tail]\r\nx=1"));
}

TEST_F(OptionsPage, AWriteThatCannotCompleteSaysWhere)
{
    // A folder that cannot be made: its parent is a file.
    QFile blocker(dir.filePath("a-file"));
    // A plain file is put where the settings folder would be, so every write fails with `ENOTDIR`.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The new path takes effect because `open()` reads `ini` when it builds the page.
    ini = dir.filePath("a-file/norvakKT90dde.ini");
    std::vector<std::string> errors;
    // Collects `what()` of each error the page reports as unhandled.
    SetUnhandledErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            errors.push_back(x.what());
        }
    });
    open();
    EXPECT_TRUE(errors.empty()) << "nothing to write at a plain start";
    cp.opened = true;
    pick(page->pmnBaud, "4 800");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Unable to write to " + ini.toStdString());
    // ... and on the error line, with the reason.
    EXPECT_TRUE(page->LabelConnectionErrorMessage->isVisibleTo(page.get()));
    // The error line adds the system reason, from `strerror` converted out of the local 8-bit
    // code.
    EXPECT_EQ(page->LabelConnectionErrorMessage->text(),
              "Unable to write to " + ini + ": " + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_FALSE(cp.opened) << "the steps after the failed write do not run";
    close(); // the connection kind cannot be written either: one more alert
    // An empty handler is installed before counting; the second alert came from writing the
    // connection kind on close.
    SetUnhandledErrorHandler({});
    EXPECT_EQ(errors.size(), 2u);
}

// A file the program cannot take keeps every byte; the page says why it
// shows defaults, and each write is refused with the reason.
TEST_F(OptionsPage, ASettingsFileThatCannotBeTakenIsShownAndKept)
{
    // Two NUL bytes end the file, and the page refuses a file that holds them.
    const QByteArray before =
        QByteArray("[Options]\nHOST IP=10.0.0.5\n[Mine]\nx=1\n") + QByteArray(2, '\0');
    store(before);
    std::vector<std::string> errors;
    // Only `EUnableToWrite` is caught here, and its `reason()` is recorded rather than `what()`.
    SetUnhandledErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const kt90::EUnableToWrite& x) {
            errors.push_back(x.reason());
        }
    });
    open();
    // Defaults are shown, so the stored `HOST IP` is not used.
    EXPECT_EQ(page->edIP->text(), "0.0.0.0");
    EXPECT_TRUE(page->LabelConnectionErrorMessage->isVisibleTo(page.get()));
    EXPECT_EQ(page->LabelConnectionErrorMessage->text(),
              "Unable to read " + ini + ": it holds NUL bytes: not a settings file");
    pick(page->pmnBaud, "4 800");
    close();
    SetUnhandledErrorHandler({});
    ASSERT_EQ(errors.size(), 2u) << "the rate and the connection kind";
    EXPECT_EQ(errors[0], "it holds NUL bytes: not a settings file; the file is kept as it is");
    EXPECT_EQ(file(), before);
}

// The side not chosen is drawn dimmed: its labels and fields were drawn as
// the chosen side's, so the operator could not see which was in use.
TEST_F(OptionsPage, TheSideNotChosenIsDrawnDimmed)
{
    open();
    page->show();
    // The click at (5, 5) lands on the button's indicator.
    QTest::mouseClick(page->rbtRS232, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(page->rbtRS232->isChecked());
    const QImage comOn = page->Label1->grab().toImage();
    const QImage ipOff = page->edIP->grab().toImage();
    QTest::mouseClick(page->rbtETH, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(page->rbtETH->isChecked());
    ASSERT_FALSE(page->Label1->isEnabled());
    EXPECT_NE(page->Label1->grab().toImage(), comOn) << "the COM caption looks the same disabled";
    EXPECT_NE(page->edIP->grab().toImage(), ipOff) << "the address looks the same enabled";
    // The label's palette must give a disabled text colour that differs from the active one;
    // otherwise grabbing the label would show no change.
    const QPalette p = page->Label1->palette();
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::WindowText),
              p.color(QPalette::Active, QPalette::WindowText));
}

// Settings live beside the program only where its folder may be written.
TEST(SettingsLocation, BesideTheProgramOrInTheUsersFolder)
{
    // Fixes the user folder so the expected paths are predictable; it is unset at the end.
    qputenv("XDG_CONFIG_HOME", "/home/op/.config");
    // A writable folder outside `/usr/bin` and `/usr/local/bin` keeps the settings beside the
    // program. Those two folders always use the user folder, even when they can be written.
    EXPECT_EQ(PanelSettingsPath("/opt/kt90", true), "/opt/kt90/norvakKT90dde.ini");
    EXPECT_EQ(PanelSettingsPath("/usr/bin", false),
              "/home/op/.config/norvakKT90dde/norvakKT90dde.ini");
    // Installed, also where root may write.
    EXPECT_EQ(PanelSettingsPath("/usr/bin", true),
              "/home/op/.config/norvakKT90dde/norvakKT90dde.ini");
    EXPECT_EQ(PanelSettingsPath("/usr/local/bin", true),
              "/home/op/.config/norvakKT90dde/norvakKT90dde.ini");
    EXPECT_EQ(UserSettingsPath(), "/home/op/.config/norvakKT90dde/norvakKT90dde.ini");
    qunsetenv("XDG_CONFIG_HOME");
}

// Serial port discovery.

TEST_F(OptionsPage, DiscoveryWithoutPorts)
{
    open();
    EXPECT_FALSE(page->ComExists());
    // Stored while the first page is open, so only the reopened page reads the port.
    store("[Options]\nSelected port=ttyS5\n");
    lister.ports = {"ttyS5"};
    close();
    open();
    EXPECT_TRUE(page->ComExists());
    EXPECT_EQ(page->lbPort->text(), "ttyS5");
    lister.ports.clear();
    // Runs discovery again. A stored port that is no longer listed gets " (not found)" and is left
    // out of the menu.
    page->GetAllComPorts();
    EXPECT_EQ(page->lbPort->text(), "ttyS5 (not found)");
    EXPECT_FALSE(page->ComExists());
    EXPECT_EQ(menuCaptions(page->pmnPorts), (QStringList{"Cancel", "Clear", "-"}));
}

// A port that is there but may not be opened stays in sight with the reason.
TEST_F(OptionsPage, APortThatMayNotBeOpenedIsShownWithTheReason)
{
    store("[Options]\nSelected port=ttyUSB0\n");
    // The lister reports the port as present but refused for lack of permission.
    lister.refused = {{"ttyUSB0", kNoPermission}};
    open();
    EXPECT_EQ(page->lbPort->text(), "ttyUSB0 (no permission: add yourself to the dialout group)");
    EXPECT_FALSE(page->ComExists());
    const QStringList captions = menuCaptions(page->pmnPorts);
    ASSERT_EQ(captions.size(), 4);
    EXPECT_EQ(captions[3], "ttyUSB0 (no permission: add yourself to the dialout group)");
    // Entry 3 is the first one after the fixed items; it is shown but disabled.
    EXPECT_FALSE(page->pmnPorts->actions()[3]->isEnabled()) << "shown, not offered";
}

// A full path counts when it is there, though no listing names it (a
// pseudo-terminal, a socat or ser2net port, a /dev/serial/by-id link), and
// is never cut to ten characters.
TEST_F(OptionsPage, AStoredFullPathIsUsedWhenItIsThere)
{
    // A plain file stands in for a device node. Its name is longer than ten characters, yet it is
    // shown in full.
    const QString pty = dir.filePath("a-long-pseudo-terminal-name");
    QFile f(pty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    store("[Options]\nSelected port=" + pty.toUtf8() + "\n");
    open();
    EXPECT_TRUE(page->ComExists());
    EXPECT_EQ(page->lbPort->text(), pty);
    EXPECT_EQ(menuCaptions(page->pmnPorts).back(), pty);
    // Once the file is gone, rediscovery marks the port not found.
    QFile::remove(pty);
    page->GetAllComPorts();
    EXPECT_FALSE(page->ComExists());
    EXPECT_EQ(page->lbPort->text(), pty + " (not found)");
}

TEST_F(OptionsPage, DiscoveryMatchesTheStoredPortWithoutRegardToCase)
{
    // The stored name differs from the listed one only in case. The lister's spelling then
    // replaces it in the caption, in `SelectedPort` and in the file.
    store("[Options]\nSelected port=ttyusb0\n");
    lister.ports = {"ttyS0", "ttyUSB0"};
    open();
    EXPECT_EQ(page->lbPort->text(), "ttyUSB0");
    EXPECT_EQ(page->SelectedPort(), "ttyUSB0");
    EXPECT_EQ(stored("Selected port"), "ttyUSB0");
    EXPECT_TRUE(page->ComExists());
    EXPECT_EQ(menuCaptions(page->pmnPorts),
              (QStringList{"Cancel", "Clear", "-", "ttyS0", "ttyUSB0"}));
}

TEST_F(OptionsPage, DiscoveryWithoutTheStoredPortKeepsTheCaption)
{
    // No listed port matches. The caption says "not selected", but `SelectedPort` keeps the stored
    // name.
    store("[Options]\nSelected port=ttyS3\n");
    lister.ports = {"ttyS1", "ttyS4"};
    open();
    EXPECT_EQ(page->lbPort->text(), "not selected");
    EXPECT_EQ(page->SelectedPort(), "ttyS3");
    EXPECT_FALSE(page->ComExists());
    pick(page->pmnPorts, "ttyS4");
    EXPECT_EQ(page->lbPort->text(), "ttyS4");
    EXPECT_EQ(stored("Selected port"), "ttyS4");
    EXPECT_FALSE(cp.opened) << "picking a port opens nothing";
}

TEST_F(OptionsPage, ThePortThisProgramHoldsStaysListedLast)
{
    store("[Options]\nSelected port=ttyS3\n");
    lister.ports = {"ttyS1"};
    // The fake port reports itself open on the stored name. That name is not listed, yet it is
    // added last.
    cp.opened = true;
    cp.name = "ttyS3";
    open();
    EXPECT_EQ(menuCaptions(page->pmnPorts),
              (QStringList{"Cancel", "Clear", "-", "ttyS1", "ttyS3"}));
    EXPECT_TRUE(page->ComExists());
    // Held by another program instead: not listed.
    cp.name = "ttyS9";
    page->GetAllComPorts();
    EXPECT_EQ(menuCaptions(page->pmnPorts), (QStringList{"Cancel", "Clear", "-", "ttyS1"}));
    EXPECT_FALSE(page->ComExists());
}

TEST_F(OptionsPage, LongNamesAreCutAndClearForgetsThePort)
{
    // Menu captions are cut to ten characters, so "ttyUSB_serial_adapter" becomes "ttyUSB_ser".
    lister.ports = {"ttyUSB_serial_adapter", "rfcomm0"};
    store("[Options]\nSelected port=rfcomm0\n");
    open();
    EXPECT_EQ(menuCaptions(page->pmnPorts),
              (QStringList{"Cancel", "Clear", "-", "ttyUSB_ser", "rfcomm0"}));
    EXPECT_EQ(page->lbPort->text(), "rfcomm0") << "listed and picked, though not opened later";
    // Clear stores an empty value rather than removing the key, and rediscovery does not bring the
    // port back.
    pick(page->pmnPorts, "Clear");
    EXPECT_EQ(page->lbPort->text(), "not selected");
    EXPECT_EQ(stored("Selected port"), "");
    page->GetAllComPorts();
    EXPECT_EQ(page->lbPort->text(), "not selected");
    EXPECT_FALSE(page->ComExists());
}

TEST(IntervalCaption, DigitPattern)
{
    // Thousands are split by a space, and values under 1000 get one leading space (5 becomes " 5",
    // not padded to a fixed width).
    const std::pair<int, const char*> cases[] = {
        {250, " 250"},     {500, " 500"}, {1000, "1 000"}, {2000, "2 000"},
        {12345, "12 345"}, {5, " 5"},     {1005, "1 005"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(TOptionsFrame::IntervalCaption(ms), text) << ms;
}
