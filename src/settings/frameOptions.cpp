// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/frameOptions.h"

#include "core/errors.h"
#include "core/kt90utils.h"
#include "link/stationsettings.h"
#include "link/unhandled.h"
#include "widgets/style.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <iostream>

namespace {

// The page's colours alias the shared house colours, so a change to those colours changes this
// page too; only the edit fields' grey is set here.
const QColor& kBackground = kHousePanel;
const QColor& kCaption = kHouseAmber;
const QColor& kValue = kHouseLime;
const QColor kEditBackground(51, 51, 51);

using namespace kt90::options;
// fVia is compared with these texts after create upper-cases the stored value, and RadioButtonClik
// sets fVia to one of them, which the destructor then writes back.
const QString kViaComText = QString::fromLatin1(kViaCom);
const QString kViaEthText = QString::fromLatin1(kViaEth);
const QString kNotSelected = QStringLiteral("not selected");

QFont tahoma() { return PixelFont("Tahoma", 11); }

// The background defaults to an invalid QColor, which leaves the widget's background alone; the
// caption and value labels pass only a text colour and show the page's panel behind them.
void colour(QWidget* w, QColor text, QColor background = QColor())
{
    // The background first: disabled text is dimmed towards it.
    if (background.isValid())
        SetBackground(w, background);
    SetTextColour(w, text);
}

} // namespace

// The list is built once, on the first call, from the controller's baud table. Its index is the
// stored BaudrateIndex and also the index each baud menu action captures, so the table order
// decides which rate an index means.
const QStringList& TOptionsFrame::RateCaptions()
{
    // The controller's own rate labels.
    static const QStringList captions = [] {
        QStringList c;
        for (int i = 0; i < kt90::kBaudTable.size; ++i)
            c << QString::fromLatin1(kt90::kBaudTable.labels[i]);
        return c;
    }();
    return captions;
}

const QStringList& TOptionsFrame::IntervalCaptions()
{
    // These captions use the same spaced form IntervalCaption produces, so a stored value such as
    // 1000 shows as "1 000" exactly like its menu item. poolingItemClick turns them back into
    // numbers with CaptionNumber.
    static const QStringList captions = {"200",   "250",   "300",   "400",   "500",  "750",
                                         "1 000", "1 250", "1 500", "1 750", "2 000"};
    return captions;
}

int TOptionsFrame::MenuInterval(long ms) { return kt90::options::MenuInterval(ms); }

// Worked values: 250 gives " 250", 1000 gives "1 000" because the remainder is zero-padded to
// three places, and 12345 gives "12 345". A negative value formats its absolute value and trims
// it, so -250 gives "-250" and -1500 gives "-1 500".
QString TOptionsFrame::IntervalCaption(int ms)
{
    // "# ###": a literal space before the last three digit places, and
    // places without a digit left out.
    if (ms < 0)
        return QStringLiteral("-") + IntervalCaption(-ms).trimmed();
    if (ms < 1000)
        return QStringLiteral(" %1").arg(ms);
    return QStringLiteral("%1 %2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// build must run before create, because create writes the stored values into the controls that
// build allocates.
TOptionsFrame::TOptionsFrame(QWidget* parent, const QString& iniPath, ISerialPort& cp,
                             IPortLister& lister, std::function<void(bool)> showPowerOutputs)
    : QWidget(parent), fIni(iniPath.toStdString()), fCp(cp), fLister(lister),
      fShowPowerOutputs(std::move(showPowerOutputs))
{
    build();
    create();
}

TOptionsFrame::~TOptionsFrame()
{
    // The window is going: a write that fails now is said where it can
    // still be read.
    try {
        // fVia holds whatever create read, upper-cased, until a radio button is turned on. If the
        // stored text matched neither kind, that same text is written back unchanged.
        fIni.WriteString(kSection, kConnectVia, text(fVia));
    } catch (const kt90::EUnableToWrite& e) {
        std::cerr << qPrintable(QCoreApplication::applicationName()) << ": " << e.WithReason()
                  << "\n";
        ReportUnhandled(std::current_exception()); // the alert, as for any failed write
    } catch (...) {
        ReportUnhandled(std::current_exception());
    }
}

void TOptionsFrame::build()
{
    resize(426, 222);
    setFont(tahoma());
    colour(this, kCaption, kBackground);

    // Caption labels size themselves to their text. Value labels get a fixed 90×14 box and a
    // pointing cursor because pressing one opens a menu.
    const auto caption = [this](const char* t, int x, int y) {
        auto* l = new TClickLabel(QString::fromUtf8(t), this);
        colour(l, kCaption);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    const auto value = [this](const char* t, int x, int y) {
        auto* l = new TClickLabel(QString::fromUtf8(t), this);
        colour(l, kValue);
        l->setCursor(Qt::PointingHandCursor);
        l->move(x, y);
        l->resize(90, 14);
        return l;
    };
    Label2 = caption("Pooling time (ms):", 39, 21);
    lbPool = value("500", 127, 21);
    Label6 = caption("Timeout (ms):", 58, 40);
    lbTimeout = value("500", 127, 40);
    chbShowPower = new QCheckBox(this);
    chbShowPower->setGeometry(195, 20, 15, 17);
    Label7 = caption("Show power outputs (PX04)", 216, 21);
    rbtRS232 = new QRadioButton(this);
    rbtRS232->setGeometry(39, 61, 17, 17);
    lbRS232 = caption("COM port", 56, 63);
    rbtETH = new QRadioButton(this);
    rbtETH->setGeometry(195, 61, 17, 17);
    lbETH = caption("ETH (RJ45) port", 212, 63);
    // The boxes and circles light on the dark page, as the system draws
    // them elsewhere; the page's own colours would hide an empty one.
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{chbShowPower, rbtRS232, rbtETH}) {
        QPalette p = b->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::Window, kHousePanel);
        b->setPalette(p);
    }
    // The group is exclusive by default, so checking one kind of connection unchecks the other.
    auto* radios = new QButtonGroup(this);
    radios->addButton(rbtRS232);
    radios->addButton(rbtETH);
    btnCOMRefresh = new TveskImageButton(this);
    btnCOMRefresh->move(15, 97);
    btnCOMRefresh->setToolTip(QStringLiteral("Refresh"));
    Label1 = caption("Port:", 45, 92);
    lbPort = value("not selected", 72, 92);
    lbPort->resize(120, 14);
    Label4 = caption("Baudrate:", 45, 117);
    lbBaud = value("9 600", 99, 117);
    Label5 = caption("IP:", 212, 92);
    // Every edit field gets this frame as its event filter, so eventFilter can write the field to
    // the settings file when it loses focus.
    const auto edit = [this](const char* t, int x, int y, int w) {
        auto* e = new QLineEdit(QString::fromUtf8(t), this);
        e->setGeometry(x, y, w, 19);
        e->setFrame(false);
        colour(e, kValue, kEditBackground);
        e->installEventFilter(this);
        return e;
    };
    edIP = edit("0.0.0.0", 231, 92, 121);
    Label3 = caption("Port:", 201, 117);
    edPort = edit("23", 231, 117, 76);
    // The pattern accepts digits only and also the empty string, so the port field can be left
    // blank.
    edPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edPort));
    Button1 = new QPushButton(QStringLiteral("Connect"), this);
    Button1->setGeometry(137, 162, 75, 25);
    // The connect button carries its state in the "tag" property. It starts at 0; ConnectTag reads
    // it and SetConnectButton replaces it together with the caption.
    Button1->setProperty("tag", 0);
    LabelConnectionError = caption("Connection error:", 45, 197);
    LabelConnectionError->hide();
    LabelConnectionErrorMessage = new QLabel(QStringLiteral("no error"), this);
    LabelConnectionErrorMessage->move(135, 197);
    colour(LabelConnectionErrorMessage, kValue, Qt::red);
    LabelConnectionErrorMessage->hide();

    // Tab moves from the connect button through the radio buttons and the two edit fields to the
    // check box.
    setTabOrder(Button1, rbtRS232);
    setTabOrder(rbtRS232, rbtETH);
    setTabOrder(rbtETH, edIP);
    setTabOrder(edIP, edPort);
    setTabOrder(edPort, chbShowPower);

    pmnPorts = new QMenu(this);
    pmnBaud = new QMenu(this);
    // Each action captures its list index, and baudItemClick looks the caption up again by that
    // index, so the menu and RateCaptions keep the same order.
    for (int i = 0; i < RateCaptions().size(); ++i)
        connect(pmnBaud->addAction(RateCaptions()[i]), &QAction::triggered, this,
                [this, i] { Guarded([this, i] { baudItemClick(i); }); });
    pmnPooling = new QMenu(this);
    // One menu serves both the poll interval and the time-out. Each action carries its caption,
    // and fLabel, set when a label is pressed, decides which of the two values receives it.
    for (const QString& c : IntervalCaptions())
        connect(pmnPooling->addAction(c), &QAction::triggered, this,
                [this, c] { Guarded([this, c] { poolingItemClick(c); }); });

    connect(lbPort, &TClickLabel::pressed, this, [this] { popupUnder(pmnPorts, lbPort); });
    connect(lbBaud, &TClickLabel::pressed, this, [this] { popupUnder(pmnBaud, lbBaud); });
    connect(lbPool, &TClickLabel::pressed, this, [this] {
        fLabel = lbPool;
        popupUnder(pmnPooling, lbPool);
    });
    connect(lbTimeout, &TClickLabel::pressed, this, [this] {
        fLabel = lbTimeout;
        popupUnder(pmnPooling, lbPool); // under lbPool, as always
    });
    // toggled fires on the button being turned off as well as on the one being turned on. Acting
    // only when on is true runs RadioButtonClik once per switch.
    for (QRadioButton* r : {rbtRS232, rbtETH})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioButtonClik();
        });
    // Clicking the caption beside a radio button checks that button, which emits toggled and so
    // runs the same handler as a direct click.
    connect(lbRS232, &TClickLabel::clicked, this, [this] { rbtRS232->setChecked(true); });
    connect(lbETH, &TClickLabel::clicked, this, [this] { rbtETH->setChecked(true); });
    connect(chbShowPower, &QCheckBox::clicked, this,
            [this] { Guarded([this] { chbShowPowerClick(); }); });
    connect(Label7, &TClickLabel::clicked, this, [this] {
        Guarded([this] {
            chbShowPower->setChecked(!chbShowPower->isChecked());
            chbShowPowerClick();
            chbShowPowerClick();
        });
    });
    // The port list is refreshed after the connect handler runs, so a port the link has just
    // opened stays listed even though the lister cannot open it for its test.
    connect(Button1, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            if (fButton1Click)
                fButton1Click();
            GetAllComPorts();
        });
    });
    connect(btnCOMRefresh, &TveskImageButton::clicked, this,
            [this] { Guarded([this] { GetAllComPorts(); }); });
}

void TOptionsFrame::create()
{
    // fComExists is reset here and is set again only by the GetAllComPorts call at the end of
    // create.
    fComExists = false;
    namespace settings = kt90::settings;
    namespace k = settings::keys;
    const kt90::IniDocument& ini = fIni.Document();
    // An index outside RateCaptions falls back to the "9 600" caption.
    SetBaudrateIndex(static_cast<int>(settings::Integer(ini, k::BaudrateIndex)));
    fPooling = static_cast<int>(settings::Integer(ini, k::Pooling));
    fTimeout = static_cast<int>(settings::Integer(ini, k::Timeout));
    fReconnect = static_cast<int>(settings::Integer(ini, k::Reconnect));
    fTrackerOverlap = settings::Boolean(ini, k::TrackerOverlap);
    lbPool->setText(IntervalCaption(fPooling));
    lbTimeout->setText(IntervalCaption(fTimeout));
    // A write that fails while the page is made does not stop the start-up:
    // the values read stay in effect and the alert sounds.
    Guarded([this] {
        fStoredPortBytes = settings::Text(fIni.Document(), k::SelectedPort);
        // fComPort is still empty at this point. A non-empty stored name is therefore adopted and
        // written back as its original bytes, while an empty one returns early without writing.
        fStoredPort = SettingsText(fStoredPortBytes);
        SetSelectedPort(fStoredPort);
    });
    // If the upper-cased text matches neither kind, no radio button is checked, toggled never
    // fires, and the controls for both kinds stay enabled.
    fVia = QString::fromStdString(settings::Text(ini, k::ConnectVia)).toUpper();
    if (fVia == kViaComText)
        rbtRS232->setChecked(true);
    if (fVia == kViaEthText)
        rbtETH->setChecked(true);
    edIP->setText(QString::fromStdString(settings::Text(ini, k::HostIp)));
    edPort->setText(QString::fromStdString(settings::Text(ini, k::HostPort)));
    // A file that is there but cannot be taken is kept; the operator is told
    // why the page shows defaults.
    if (const std::string problem = fIni.Problem(); !problem.empty())
        ShowConnectionError(
            QStringLiteral("Unable to read %1: %2")
                .arg(QString::fromStdString(fIni.path()), QString::fromStdString(problem)));
    // setChecked does not emit clicked, so the handler is called explicitly to pass the state on
    // and store it.
    if (settings::Boolean(ini, k::ShowPower)) {
        chbShowPower->setChecked(true);
        Guarded([this] { chbShowPowerClick(); });
    }
    if (fShowPowerOutputs)
        fShowPowerOutputs(chbShowPower->isChecked());
    // The ports are listed last, once fComPort holds the stored name, so the stored port can be
    // matched and selected.
    Guarded([this] { GetAllComPorts(); });
}

void TOptionsFrame::popupUnder(QMenu* menu, QWidget* label)
{
    // The menu opens one pixel below the label's lower-left corner, in global coordinates.
    menu->popup(label->mapToGlobal(QPoint(0, label->height() + 1)));
}

int TOptionsFrame::GetBaudrate() const { return CaptionNumber(lbBaud->text(), 9600); }

void TOptionsFrame::SetBaudrateIndex(int index)
{
    lbBaud->setText(index >= 0 && index < RateCaptions().size() ? RateCaptions()[index]
                                                                : QStringLiteral("9 600"));
}

// Choosing the name already selected writes nothing. fComPort is updated before the write, so it
// changes even if the write then fails.
void TOptionsFrame::SetSelectedPort(const QString& name)
{
    if (name == fComPort)
        return;
    fComPort = name;
    // The name as it was read goes back as the bytes it was read from: an
    // 8-bit name written as UTF-8 would no longer be the same port.
    store([&] {
        fIni.WriteString(kSection, kSelectedPort,
                         name == fStoredPort ? fStoredPortBytes : text(name));
    });
}

void TOptionsFrame::PortItemClick(const QString& caption)
{
    lbPort->setText(caption);
    SetSelectedPort(lbPort->text());
}

void TOptionsFrame::ClearPortClick()
{
    lbPort->setText(kNotSelected);
    SetSelectedPort(QString());
}

void TOptionsFrame::GetAllComPorts()
{
    QStringList list;
    for (const QString& name : fLister.ListSerialPorts())
        list << ShownPortName(name);
    // The port this program holds open cannot be opened for the test, but
    // stays selectable.
    if (!list.contains(fComPort, Qt::CaseInsensitive) && fCp.isOpen() && fCp.portName() == fComPort)
        list << fComPort;
    // A full path stored or chosen (a pseudo-terminal, a socat or ser2net
    // port) counts when it is there, though no listing names it.
    if (fComPort.startsWith(QLatin1Char('/')) && !list.contains(fComPort) &&
        QFileInfo::exists(fComPort))
        list << fComPort;
    const std::vector<TRefusedPort> refused = fLister.RefusedPorts();

    pmnPorts->clear();
    // Cancel has no handler: choosing it only closes the menu.
    pmnPorts->addAction(QStringLiteral("Cancel"));
    connect(pmnPorts->addAction(QStringLiteral("Clear")), &QAction::triggered, this,
            [this] { Guarded([this] { ClearPortClick(); }); });
    pmnPorts->addSeparator();
    // Ports that are there but may not be opened are shown, greyed, with
    // the reason, instead of vanishing.
    QString storedRefusal;
    // A refused port that matches the selected one, ignoring case, supplies the reason shown on
    // the label when nothing at all is listed.
    for (const TRefusedPort& r : refused) {
        pmnPorts->addAction(r.name + QStringLiteral(" (") + r.reason + QLatin1Char(')'))
            ->setEnabled(false);
        if (r.name.toUpper() == fComPort.toUpper())
            storedRefusal = r.reason;
    }

    // With no usable ports the menu keeps only Cancel, Clear and the greyed entries. The label
    // shows, for example, "COM3 (not found)", or the refusal reason in place of "not found".
    if (list.isEmpty()) {
        lbPort->setText(fComPort.isEmpty() ? kNotSelected
                        : !storedRefusal.isEmpty()
                            ? fComPort + QStringLiteral(" (") + storedRefusal + QLatin1Char(')')
                            : fComPort + QStringLiteral(" (not found)"));
        fComExists = false;
        return;
    }
    bool found = false;
    // A match ignores case and adopts the listing's spelling: a stored "com3" listed as "COM3"
    // becomes fComPort "COM3" and is written back. If no name matches, lbPort keeps its earlier
    // text and fComExists stays false.
    for (const QString& name : list) {
        QAction* item = pmnPorts->addAction(name);
        connect(item, &QAction::triggered, this,
                [this, name] { Guarded([this, name] { PortItemClick(name); }); });
        if (name.toUpper() == fComPort.toUpper()) {
            found = true;
            PortItemClick(name);
        }
    }
    fComExists = found;
}

void TOptionsFrame::RadioButtonClik()
{
    // The serial controls follow the COM button and the host fields follow the ETH button. fVia is
    // set only here.
    const bool serial = rbtRS232->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, lbPort, Label4, lbBaud})
        w->setEnabled(serial);
    const bool eth = rbtETH->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label3, Label5, edIP, edPort})
        w->setEnabled(eth);
    fVia = serial ? kViaComText : kViaEthText;
}

void TOptionsFrame::chbShowPowerClick()
{
    // The main window is told before the write, so a failed write still leaves the readouts shown
    // or hidden as the box says.
    const bool on = chbShowPower->isChecked();
    if (fShowPowerOutputs)
        fShowPowerOutputs(on);
    store([&] { fIni.WriteBool(kSection, kShowPower, on); });
}

void TOptionsFrame::poolingItemClick(const QString& caption)
{
    // Without a label set by a press there is no target, and the choice is ignored.
    if (!fLabel)
        return;
    fLabel->setText(caption);
    // A caption CaptionNumber cannot read becomes 1000.
    const int v = CaptionNumber(caption, 1000);
    if (fLabel == lbPool) {
        fPooling = v;
        store([&] { fIni.WriteInteger(kSection, kPooling, v); });
    } else {
        fTimeout = v;
        store([&] { fIni.WriteInteger(kSection, kTimeout, v); });
    }
}

void TOptionsFrame::baudItemClick(int index)
{
    lbBaud->setText(RateCaptions()[index]);
    // The port is closed around the rate change and reopened only if it had been open before.
    const bool wasOpen = fCp.isOpen();
    if (wasOpen)
        fCp.close();
    fCp.setBaudRate(CaptionNumber(lbBaud->text(), 9600));
    store([&] { fIni.WriteInteger(kSection, kBaudrateIndex, index); });
    if (wasOpen)
        fCp.open();
}

int TOptionsFrame::ConnectTag() const { return Button1->property("tag").toInt(); }

void TOptionsFrame::SetConnectButton(int tag, const QString& caption)
{
    Button1->setProperty("tag", tag);
    Button1->setText(caption);
}

// The failure is rethrown after being shown, so the caller's Guarded wrapper still raises its
// alert. Other exceptions pass through without touching the error line.
void TOptionsFrame::store(const std::function<void()>& write)
{
    try {
        write();
    } catch (const kt90::EUnableToWrite& e) {
        // Besides the alert, which the caller's handler sounds: the reason.
        ShowConnectionError(QString::fromStdString(e.WithReason()));
        throw;
    }
}

void TOptionsFrame::ShowConnectionError(const QString& message)
{
    LabelConnectionErrorMessage->setText(message);
    // adjustSize lets a long message widen the label instead of being cut off.
    LabelConnectionErrorMessage->adjustSize();
    LabelConnectionError->show();
    LabelConnectionErrorMessage->show();
}

void TOptionsFrame::HideConnectionError()
{
    LabelConnectionError->hide();
    LabelConnectionErrorMessage->hide();
}

bool TOptionsFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The host and port are written when their fields lose focus, not on each keystroke. The base
    // filter still sees every event, so focus handling is unchanged.
    if (event->type() == QEvent::FocusOut) {
        if (watched == edIP)
            Guarded([this] {
                store([&] { fIni.WriteString(kSection, kHostIp, text(edIP->text())); });
            });
        else if (watched == edPort)
            Guarded([this] {
                store([&] { fIni.WriteString(kSection, kHostPort, text(edPort->text())); });
            });
    }
    return QWidget::eventFilter(watched, event);
}
