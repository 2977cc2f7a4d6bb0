// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"

#include "console/application.h"
#include "console/artwork.h"
#include "console/windowdrag.h"
#include "core/versiontext.h"
#include "link/stationsettings.h"
#include "link/unhandled.h"
#include "widgets/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

const QColor& kPanel = kHousePanel;
const QColor& kAmber = kHouseAmber;
const QColor& kLime = kHouseLime;
const QColor kErrorRed(0xF3, 0x0A, 0x21);
// The window is the panels' width plus a 2-pixel margin on each side: 2 + 793 + 2 = 797.
constexpr int kWidth = 797;
constexpr int kPanelWidth = 793;
constexpr int kOptionsHeight = 385;
// Distance in pixels under which moveEvent pulls a window edge onto the matching edge of the
// screen's available area.
constexpr int kSnap = 10;

// A panel whose free areas move the window, as a title bar would.
class TDragPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only presses that no child control accepts reach these handlers, because Qt passes an
    // ignored press up to the parent; that is how the bare panel areas start a drag.
    void mousePressEvent(QMouseEvent* e) override { fDrag.press(this, e); }
    void mouseMoveEvent(QMouseEvent* e) override { fDrag.move(this, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { fDrag.release(e); }

private:
    TWindowDrag fDrag;
};

// A fold-out page: its contents are controls, and a press between them
// does not move the window.
class TPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Accepting the press stops Qt from passing it up to the options panel, a TDragPanel, which
    // would otherwise start moving the window.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

// Labels and pictures keep their presses: they do not move the window.
class TStill : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Accepting here keeps the press from travelling up to the drag panel underneath.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

// Gives every console LCD line the same cells, colours and 364×29 size at (x, y); text is only the
// initial content, which is later replaced through the readout signals.
void consoleLine(TLCDLine* l, int x, int y, const QString& text)
{
    l->setCellSize(2);
    l->setCellSpace(1);
    l->setFrameSize(0);
    l->setFrameStyle(TLCDLine::None);
    l->setFrameHeight(TLCDLine::lcd_fhSingle);
    l->setCharSpace(true);
    l->setFrameColor(QApplication::palette().color(QPalette::Button));
    l->setBoardColor(kLime);
    l->setCellColorOn(QColor(0, 0, 0));
    l->setCellColorOff(QColor(0x85, 0xB9, 0x01));
    l->setGeometry(x, y, 364, 29);
    l->setText(text);
}

// Builds one angle entry box at x = 37 with a fixed 66×31 size, lime background and the system
// text colour; y picks the row, 11 for M1 and 48 for M2.
QLineEdit* angleField(QWidget* parent, int y)
{
    auto* e = new QLineEdit(parent);
    e->setGeometry(37, y, 66, 31);
    e->setAlignment(Qt::AlignCenter);
    e->setFont(PixelFont("Tahoma", 21));
    e->setFrame(false);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, kLime);
    p.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
    e->setPalette(p);
    return e;
}

} // namespace

QString TFMain::VersionText()
{
    return QString::fromStdString(kt90::VersionText(KT90_VERSION_MAJOR, KT90_VERSION_MINOR,
                                                    KT90_VERSION_PATCH, KT90_VERSION_TWEAK));
}

// A null service in s gets an instance owned here, and cp, tn, fPorts and fProbe then point at the
// given or the owned one, so the rest of the class uses them alike. fUi is built even when s.ui is
// given.
TFMain::TFMain(const TFMainServices& s) : QWidget(nullptr, Qt::FramelessWindowHint)
{
    if (!s.serial)
        fOwnSerial = std::make_unique<TQtSerialPort>();
    if (!s.tcp)
        fOwnTcp = std::make_unique<TQtTcpClient>();
    if (!s.ports)
        fOwnPorts = std::make_unique<TSystemPortLister>();
    if (!s.probe)
        fOwnProbe = std::make_unique<TIPPing>();
    cp = s.serial ? s.serial : fOwnSerial.get();
    tn = s.tcp ? s.tcp : fOwnTcp.get();
    fPorts = s.ports ? s.ports : fOwnPorts.get();
    fProbe = s.probe ? s.probe : fOwnProbe.get();
    fUi = std::make_unique<TMessageBoxUi>(this);
    fOperator = s.ui ? s.ui : fUi.get();
    fFiles = s.files;
    fIniPath =
        s.iniPath.isEmpty() ? PanelSettingsPath(QCoreApplication::applicationDirPath()) : s.iniPath;

    setWindowTitle(QStringLiteral("NORVAK KT90 dde"));
    setFont(PixelFont("MS Sans Serif", 11));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The link must exist before the build steps: buildConsole reads its readouts. The step order
    // also matters: FormCreate uses the tabs, fields and labels the three build steps make, and
    // layOut needs all panels.
    fLink = std::make_unique<TDeviceLink>(*cp, *tn, fCurrentConfiguration, this);
    buildTitleStrip();
    buildConsole();
    buildOptions();
    FormCreate();
    layOut();
    // Centring comes after layOut, because only then does rect() have the window's fixed size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Filtering the whole application lets eventFilter see keys and presses before any control;
    // eventFilter keeps only those of this window.
    qApp->installEventFilter(this);
}

TFMain::~TFMain()
{
    // Removed first so no event reaches members that are being torn down.
    qApp->removeEventFilter(this);
    // These three hold references to the options page (the connection routine and the tracker's
    // overlap callback), so they go before frameOptions is deleted.
    fTracking.reset(); // the conversation ends with it, the page left as it is
    fRotctl.reset();
    fConnection.reset();
    // The options page writes the connection kind as it goes; the link it
    // serves goes after it.
    delete frameOptions;
    frameOptions = nullptr;
    // fLink outlives this body as a member, so it must not keep a pointer to the deleted page.
    fLink->setOptions(nullptr);
}

void TFMain::buildTitleStrip()
{
    panCompact = new TDragPanel(this);
    SetBackground(panCompact, kPanel);
    Image2 = new TStill(panCompact);
    Image2->setGeometry(5, 4, 45, 15);
    // KeepAspectRatio may leave the picture smaller than 45×15 when the artwork's proportions
    // differ.
    Image2->setPixmap(
        artwork::Logo().scaled(45, 15, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image3 = new TStill(panCompact);
    Image3->setGeometry(42, 7, 29, 9);
    Image3->setPixmap(
        artwork::ModelBadge().scaled(29, 9, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image2->raise(); // the logo lies over the badge where they meet
    lbVer = new TStill(panCompact);
    lbVer->setGeometry(78, 4, 69, 13);
    lbVer->setFont(PixelFont("MS Sans Serif", 11));
    SetTextColour(lbVer, Qt::white);
    lbError = new TStill(panCompact);
    // Only moved: its size comes from adjustSize each time an error text is set.
    lbError->move(194, 4);
    lbError->setFont(PixelFont("MS Sans Serif", 11, true));
    SetTextColour(lbError, kErrorRed);
    lbError->hide();
    btnClose = new TveskImageButton(panCompact);
    btnClose->move(736, 0);
    btnClose->setImage(artwork::CloseFace(false));
    btnClose->setOverImage(artwork::CloseFace(true));
    btnClose->setColor(kPanel);
    // The button and clicks on it are kept from moving the window by eventFilter and the button's
    // own handling.
    btnClose->setToolTip(QStringLiteral("Close norvkKT90dde"));
    connect(btnClose, &TveskImageButton::clicked, this, &QWidget::close);
}

void TFMain::buildConsole()
{
    panNavigate = new TDragPanel(this);
    SetBackground(panNavigate, kPanel);
    edAz = angleField(panNavigate, 11);
    edEl = angleField(panNavigate, 48);
    const auto label = [this](const char* text, QLineEdit* field) {
        auto* l = new TStill(QString::fromLatin1(text), panNavigate);
        l->setFont(PixelFont("MS Sans Serif", 11));
        SetTextColour(l, kAmber);
        l->adjustSize();
        // Right-aligns the label 5 pixels before the field and centres it vertically: for the M1
        // field at y = 11, height 31, a 13-pixel label lands at y = 11 + (31 - 13) / 2 = 20.
        l->move(field->x() - 5 - l->width(), field->y() + (field->height() - l->height()) / 2);
        return l;
    };
    lbM1 = label("M1:", edAz);
    lbM2 = label("M2:", edEl);
    btnSend = new QPushButton(QStringLiteral("Send"), panNavigate);
    btnSend->setGeometry(107, 11, 40, 68);
    btnStop = new QToolButton(panNavigate);
    btnStop->setText(QStringLiteral("STOP"));
    btnStop->setIcon(QIcon(artwork::StopPicture()));
    btnStop->setIconSize(QSize(24, 24));
    btnStop->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnStop->setGeometry(325, 11, 64, 67);
    btnOptions = new QPushButton(QStringLiteral("show"), panNavigate);
    btnOptions->setToolTip(QStringLiteral("Show / Hide Options"));
    // The tag moves between 0 (pages hidden) and 1 (pages shown) together with the caption in
    // btnHideOptsClick.
    btnOptions->setProperty("tag", 0);
    Image1 = new TStill(panNavigate);
    Image1->setGeometry(395, 7, 394, 74);
    Image1->setPixmap(artwork::LcdPlate());
    LCDLine1 = new TLCDLine(panNavigate);
    consoleLine(LCDLine1, 410, 20, QStringLiteral("MODE: NORMAL"));
    LCDLine2 = new TLCDLine(panNavigate);
    consoleLine(LCDLine2, 410, 45, fLink->angleLine.Text());
    // Image12, LCDLine3 and LCDLine4 form the power-outputs plate; they stay hidden until
    // ShowPowerOutputs(true).
    Image12 = new TStill(panNavigate);
    Image12->setGeometry(395, 84, 394, 74);
    Image12->hide();
    LCDLine3 = new TLCDLine(panNavigate);
    consoleLine(LCDLine3, 410, 95, QStringLiteral("OUTS  1 2 3 4 5 6"));
    LCDLine3->hide();
    LCDLine4 = new TLCDLine(panNavigate);
    consoleLine(LCDLine4, 410, 123, fLink->outputsLine.Text());
    LCDLine4->hide();

    setTabOrder(edAz, edEl);
    setTabOrder(edEl, btnSend);
    setTabOrder(btnSend, btnOptions);
    setTabOrder(btnOptions, btnStop);

    // The callback lets manual control ask at each key whether the fold-out pages are open.
    fManual = std::make_unique<TManualControl>(*fLink, edAz, edEl, LCDLine4,
                                               [this] { return OptionsShown(); });
    // The LCD lines follow the link's readouts, so they need no refresh calls of their own.
    connect(&fLink->angleLine, &TReadout::changed, LCDLine2, &TLCDLine::setText);
    connect(&fLink->outputsLine, &TReadout::changed, LCDLine4, &TLCDLine::setText);
    // Handlers run through Guarded: an error never unwinds through Qt.
    connect(btnSend, &QPushButton::clicked, this,
            [this] { Guarded([this] { fManual->btnSendClick(); }); });
    connect(btnStop, &QToolButton::clicked, this,
            [this] { Guarded([this] { fManual->btnStopClick(); }); });
    connect(btnOptions, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnHideOptsClick(); }); });
    // Only the x coordinate is passed on; the manual control maps it to a character cell and
    // toggles that output.
    connect(LCDLine4, &TLCDLine::mouseDown, this, [this](Qt::MouseButton, const QPoint& at) {
        Guarded([this, at] { fManual->LCDLine4MouseDown(at.x()); });
    });
}

void TFMain::buildOptions()
{
    panOptions = new TDragPanel(this);
    SetBackground(panOptions, kPanel);
    panOptions->hide();
    // This bar is the only visible tab row: FormCreate hides pc's own tabs, and PageTabsChange
    // makes pc follow the selection here.
    PageTabs = new QTabBar(panOptions);
    PageTabs->setGeometry(0, 0, kPanelWidth, 21);
    PageTabs->setFont(PixelFont("Tahoma", 11));
    PageTabs->setDrawBase(false);
    PageTabs->setExpanding(false);
    // Soft tabs: all alike but for the outline of the selected one, so that
    // the operator sees which page is in front.
    PageTabs->setStyleSheet(
        QStringLiteral("QTabBar { background: #111111; }"
                       "QTabBar::tab { background: #111111; color: #C0A000; padding: 1px 9px;"
                       " border: 1px solid #111111; border-bottom: none; }"
                       "QTabBar::tab:selected { background: #111111; border-color: #C0A000;"
                       " border-top-left-radius: 3px; border-top-right-radius: 3px; }"));
    // FormCreate sizes its page array to 3 and fills one page per tab here, so the list and that
    // array must stay the same length.
    for (const char* caption : {"KT-90 parameters", "ORBITRON", "Options"})
        PageTabs->addTab(QString::fromLatin1(caption));
    connect(PageTabs, &QTabBar::currentChanged, this,
            [this](int tab) { Guarded([this, tab] { PageTabsChange(tab); }); });
}

void TFMain::FormCreate()
{
    // 1. errors that escape a handler: the application's notify and the
    //    handler for slots are installed with the application object.
    fLink->setButtons(0);              // 2.
    pc = new TPageControl(panOptions); // 3.
    // The page control sits under the 21-pixel tab bar and fills the rest of the options panel:
    // 385 - 21 = 364 pixels high.
    pc->setGeometry(0, 21, kPanelWidth, kOptionsHeight - 21);
    QWidget* pages[3];
    for (int i = 0; i < PageTabs->count(); ++i) { // 4.
        pages[i] = new TPage;
        pc->addTab(pages[i], PageTabs->tabText(i));
    }
    // Formatted with the current locale, so the decimal point ("0.0" or "0,0") matches the one the
    // angle fields accept.
    const QString zero = QLocale().toString(0.0, 'f', 1); // 5.
    edAz->setText(zero);
    edEl->setText(zero);
    // M1 has the focus at start-up: its text is selected whole, as the first
    // thing typed is to replace it ("0.0" followed by 123 would point the
    // antenna at 0°). Keyboard focus selects either field whole again.
    edAz->selectAll();

    // The page indices follow the tab captions: 0 is "KT-90 parameters", 1 "ORBITRON", 2
    // "Options".
    frameOptions = new TOptionsFrame(pages[2], fIniPath, *cp, *fPorts, // 6.
                                     [this](bool show) { ShowPowerOutputs(show); });
    frameOptions->resize(kPanelWidth, kOptionsHeight - 21);
    frameOrbitron = new TOrbitronFrame(pages[1]); // 7.
    frameOrbitron->resize(kPanelWidth, kOptionsHeight - 21);
    frameKT90 = new TKT90frame(pages[0], fOperator, fFiles); // 8.
    frameKT90->resize(kPanelWidth, kOptionsHeight - 21);
    frameKT90->infoBeep = [] { Alert(); };
    fTransfer = std::make_unique<TConfigTransfer>(*fLink, *fOperator);
    // Both transfer actions work on the KT90 page as editor, through the one fTransfer made just
    // above.
    frameKT90->onDownload = [this] { fTransfer->DownloadFromDevice(*frameKT90); };
    frameKT90->onUpload = [this] { fTransfer->UploadToDevice(*frameKT90); };
    fLink->buffer().Clear();                // 9.
    for (int i = 0; i < pc->count(); ++i) { // 10.
        // pc's captions are copied onto the visible bar before its own tabs are hidden.
        PageTabs->setTabText(i, pc->tabText(i));
        pc->setTabVisible(i, false);
    }
    pc->setCurrentIndex(PageTabs->currentIndex()); // hiding moved it on
    cp->setBaudRate(460800);                       // 11.
    // 12. fAzGear and fElGear start at 10 in the link.
    fTracking = std::make_unique<TTracking>(*fLink, *frameOrbitron);
    // Read from the options page at each call, so a later change of that setting counts without
    // rebuilding the tracker.
    fTracking->usesOverlap = [this] { return frameOptions->TrackerUsesOverlap(); };
    fTracking->ClearPage();            // 13.
    fTracking->Tracking.StartCommand = // 14.
        TTracking::LocateTracker(QCoreApplication::applicationDirPath());
    lbVer->setText(QStringLiteral("ver. ") + VersionText()); // 15.

    // From here on the link reads the options page; the destructor clears it again.
    fLink->setOptions(frameOptions);
    fConnection = std::make_unique<TConnectionRoutine>(*fLink, *frameOptions, *fProbe);
    fConnection->handToEditor = [this](const kt90::TktFRAMParams& b) {
        frameKT90->setKT90Options(b);
    };
    fConnection->showTitleError = [this](bool shown, const QString& text) {
        lbError->setText(text);
        lbError->adjustSize();
        lbError->setVisible(shown);
    };
    frameOptions->setConnectHandler([this] { fConnection->Button1Click(); });
    connect(fLink.get(), &TDeviceLink::controllerSilent, this, [this] {
        lbError->setText(QStringLiteral("No reply from KT90"));
        lbError->adjustSize();
        lbError->show();
    });
    connect(fLink.get(), &TDeviceLink::controllerAnswers, this, [this] {
        // Only this exact message is cleared, so another error shown by showTitleError stays up
        // when the controller answers.
        if (lbError->text() == QLatin1String("No reply from KT90"))
            lbError->hide();
    });
    // Trackers that speak hamlib's rotator protocol steer the antenna too.
    fRotctl = std::make_unique<TRotctlServer>(*fLink, TRotctlSettings::Read(fIniPath));
    connect(fRotctl.get(), &TRotctlServer::statusChanged, frameOrbitron->l_rot, &QLabel::setText);
    fRotctl->start();
    // 16. the press of Connect waits until the window is on screen (showEvent),
    // so that the operator sees the panel while it connects.
}

void TFMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show presses Connect; later shows, after a minimise for instance, do not
    // reconnect.
    if (fStarted)
        return;
    fStarted = true;
    // A zero-time single shot runs after the event loop returns, so the window is painted before
    // the connection starts.
    QTimer::singleShot(0, this, [this] { frameOptions->Button1->click(); });
}

void TFMain::layOut()
{
    // With h = 90 the console spans y 27..116, the options panel starts at 27 + 90 + 5 = 122 and
    // ends at 506, and the window is 29 + 90 + 390 = 509 high; with the pages hidden it is 119
    // high.
    const int h = fConsoleHeight;
    panCompact->setGeometry(2, 2, kPanelWidth, 20);
    panNavigate->setGeometry(2, 27, kPanelWidth, h);
    // The show/hide button stays against the console's bottom edge: y = 71 for h = 90.
    btnOptions->setGeometry(185, h - 19, 46, 19);
    panOptions->setGeometry(2, 27 + h + 2 + 3, kPanelWidth, kOptionsHeight);
    setFixedSize(kWidth, 29 + h + (OptionsShown() ? 390 : 0));
}

void TFMain::ShowPowerOutputs(bool aShow)
{
    for (QWidget* w : std::initializer_list<QWidget*>{Image12, LCDLine3, LCDLine4})
        w->setVisible(aShow);
    // The plate's bottom is 84 + 74 - 1 = 157, so showing it makes the console 157 + 1 + 4 = 162
    // high; hiding returns to 90.
    fConsoleHeight = aShow ? Image12->geometry().bottom() + 1 + 4 : 90;
    layOut();
}

void TFMain::btnHideOptsClick()
{
    if (OptionsShown()) {
        btnOptions->setText(QStringLiteral("show"));
        btnOptions->setProperty("tag", 0);
        panOptions->hide();
    } else {
        // Keys go to the pages from now on: no jog may be left running.
        fManual->ReleaseJogs();
        btnOptions->setText(QStringLiteral("hide"));
        btnOptions->setProperty("tag", 1);
        panOptions->show();
    }
    layOut();
}

void TFMain::FormActivate()
{
    // Each activation returns to the first page. Going by tab 2 first makes currentChanged fire
    // even when tab 0 was already current, so pc follows the bar.
    PageTabs->setCurrentIndex(2);
    PageTabs->setCurrentIndex(0);
}

void TFMain::PageTabsChange(int newTab) { pc->setCurrentIndex(newTab); }

bool TFMain::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::WindowDeactivate)
        fManual->ReleaseJogs(); // the key releases will go elsewhere
    return QWidget::event(e);
}

// Returning true stops the key. Presses go to the jog handling first and only then to the filter
// of the field they were typed into; every release goes to FormKeyUp.
bool TFMain::keyPreview(QObject* watched, QKeyEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        if (fManual->FormKeyDown(e))
            return true;
        if (watched == edAz)
            return fManual->edAzKeyPress(e);
        if (watched == edEl)
            return fManual->edElKeyPress(e);
        return false;
    }
    return fManual->FormKeyUp(e);
}

bool TFMain::eventFilter(QObject* watched, QEvent* e)
{
    // A press on a button belongs to the button, whichever mouse button: a
    // push button leaves all but the left one to the panel behind it, which
    // would start moving the window.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) {
        // Limited to buttons of this window, so other windows' buttons keep their usual handling.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && button->window() == this) {
            e->accept();
            return true;
        }
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return QWidget::eventFilter(watched, e);
    // Every key of this window, seen before the control it is meant for, and
    // only once: a key the control leaves is offered to its parents next,
    // and this filter sees it again there.
    auto* key = static_cast<QKeyEvent*>(e);
    // The same key object, type, key code and timestamp, now at an ancestor of the widget that saw
    // it last, means Qt is passing the key up after the control left it.
    const bool passedUp = key == fSeenKey.event && key->type() == fSeenKey.type &&
                          key->key() == fSeenKey.key && key->timestamp() == fSeenKey.timestamp &&
                          fSeenKey.receiver && w != fSeenKey.receiver &&
                          w->isAncestorOf(fSeenKey.receiver);
    if (passedUp) {
        // The receiver moves up with the key, so a further pass to the next parent is recognised
        // too.
        fSeenKey.receiver = w;
        return QWidget::eventFilter(watched, e);
    }
    // A new key: remembered before preview so its later passes upward are let through untouched.
    fSeenKey = {key, key->type(), key->key(), key->timestamp(), w};
    bool consumed = true; // a key whose handling failed goes no further
    Guarded([&] { consumed = keyPreview(watched, key); });
    return consumed;
}

void TFMain::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // WA_OpaquePaintEvent is set, so the whole rectangle must be painted: a black fill, a black
    // outer line and a dark grey inner line.
    p.fillRect(rect(), Qt::black);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TFMain::mousePressEvent(QMouseEvent* e) { fDrag.press(this, e); }

void TFMain::mouseMoveEvent(QMouseEvent* e) { fDrag.move(this, e); }

void TFMain::mouseReleaseEvent(QMouseEvent* e) { fDrag.release(e); }

void TFMain::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect r = frameGeometry();
    QPoint to = r.topLeft();
    // Example on a 1920-pixel-wide area starting at x = 0: a left edge at 7 snaps to 0; a 797-wide
    // window whose right edge is within 10 of 1919 moves to 1919 - 797 + 1 = 1123.
    if (std::abs(r.left() - area.left()) < kSnap)
        to.setX(area.left());
    else if (std::abs(r.right() - area.right()) < kSnap)
        to.setX(area.right() - r.width() + 1);
    if (std::abs(r.top() - area.top()) < kSnap)
        to.setY(area.top());
    else if (std::abs(r.bottom() - area.bottom()) < kSnap)
        to.setY(area.bottom() - r.height() + 1);
    // The move raises another moveEvent, which finds the window already in place and stops there.
    if (to != r.topLeft())
        move(to);
}
