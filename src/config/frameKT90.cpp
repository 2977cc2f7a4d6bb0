// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/frameKT90.h"

#include "config/configfile.h"
#include "link/decimalpoint.h"
#include "link/unhandled.h"
#include "widgets/style.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <set>
#include <tuple>

namespace {

// The frame and the colours come from the house palette, so the panel matches the rest of the
// program; only the page background is set here.
const QColor& kFrame = kHousePanel;
const QColor kPage(34, 34, 34);
const QColor& kAmber = kHouseAmber;
const QColor& kLime = kHouseLime;
// The tree takes the left 130 px and the stacked pages start at x 130; rows start at y 36 and are
// 20 px apart.
constexpr int kTreeWidth = 130;
constexpr int kRowTop = 36;
constexpr int kRowStep = 20;

QFont tahoma(int pixels, bool bold = false) { return PixelFont("Tahoma", pixels, bold); }

// Rows are counted from 1: row 1 sits at y 36, row 4 at 36 + 20 * 3 = 96.
int rowY(int row) { return kRowTop + kRowStep * (row - 1); }

// The tree's pictures, 32 x 32, drawn here: a motor, a plug, arrows down and
// up, a disk and an open folder.
QIcon nodeIcon(int index)
{
    // A transparent fill lets the tree's own background and selection colour show around the lime
    // strokes.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kLime, 2));
    p.setBrush(Qt::NoBrush);
    switch (index) {
    case 0: // motor: a wheel with spokes
        p.drawEllipse(QRectF(5, 5, 22, 22));
        p.drawLine(16, 5, 16, 27);
        p.drawLine(5, 16, 27, 16);
        break;
    case 1: // ports: a plug
        p.drawRect(QRectF(9, 12, 14, 12));
        p.drawLine(13, 6, 13, 12);
        p.drawLine(19, 6, 19, 12);
        p.drawLine(16, 24, 16, 29);
        break;
    case 2: // download: an arrow down onto a bar
    case 3: // upload: an arrow up from a bar
    {
        // Download and upload share the stem and the bar at y 27; only the arrowhead differs, at y
        // 22 pointing down or at the top, y 5, pointing up.
        const bool down = index == 2;
        p.drawLine(16, 5, 16, 22);
        p.drawLine(8, 27, 24, 27);
        if (down) {
            p.drawLine(16, 22, 10, 16);
            p.drawLine(16, 22, 22, 16);
        } else {
            p.drawLine(16, 5, 10, 11);
            p.drawLine(16, 5, 22, 11);
        }
        break;
    }
    case 4: // save: a disk
        p.drawRect(QRectF(6, 6, 20, 20));
        p.drawRect(QRectF(11, 6, 10, 7));
        break;
    // Any index above 4 lands here; the node table passes 6 for Open.
    default: // open: a folder
        p.drawPolyline(
            QPolygonF({{5, 25}, {5, 9}, {12, 9}, {14, 12}, {27, 12}, {27, 25}, {5, 25}}));
        break;
    }
    return QIcon(pm);
}

} // namespace

// "Restore defaults": lime, underlined while the mouse is over it.
class TLinkLabel : public QLabel {
public:
    // adjustSize comes after the font is set, so the label is sized to the text as drawn.
    TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(tahoma(11));
        SetTextColour(this, kLime);
        adjustSize();
    }
    std::function<void()> clicked;

protected:
    void enterEvent(QEnterEvent*) override { underline(true); } // LabelEnter
    void leaveEvent(QEvent*) override { underline(false); }     // LabelLeave
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The click counts only when the left button is released over the label, so pressing and
        // dragging off it does nothing; an unset clicked is ignored.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked)
            clicked();
    }

private:
    void underline(bool on)
    {
        // The font is copied, changed and set again because a widget's font cannot be changed in
        // place.
        QFont f = font();
        f.setUnderline(on);
        setFont(f);
    }
};

// With no ui or file chooser given, the frame makes and owns message-box and file-dialog versions;
// fUi and fFiles point either at the caller's objects or at these.
TKT90frame::TKT90frame(QWidget* parent, IOperatorUi* ui, IFileChooser* files) : QWidget(parent)
{
    if (!ui)
        fOwnUi = std::make_unique<TMessageBoxUi>(this);
    if (!files)
        fOwnFiles = std::make_unique<TFileDialogs>(this);
    fUi = ui ? ui : fOwnUi.get();
    fFiles = files ? files : fOwnFiles.get();
    infoBeep = [] { QApplication::beep(); };
    // The decimal separator is set before build so that the first captions already use the
    // locale's separator.
    fModel.fDecimalSeparator = LocaleDecimalSeparator();
    build();
    ShowPage(panMotors);
    // The model's block gets defaults filled in; setKT90Options redraws the panels only when that
    // changes the block.
    kt90::TktFRAMParams block = fModel.fKT90Options;
    kt90::FillDefaults(block);
    setKT90Options(block);
}

TKT90frame::~TKT90frame() = default;

void TKT90frame::build()
{
    // The frame is sized first because the tree and the pages take their geometry from height()
    // and width(): the pages get 793 - 130 = 663 px.
    resize(793, 364);
    SetBackground(this, kFrame);
    tvwTabs = new QTreeWidget(this);
    tvwTabs->setGeometry(0, 0, kTreeWidth, height());
    tvwTabs->setHeaderHidden(true);
    tvwTabs->setRootIsDecorated(false);
    tvwTabs->setItemsExpandable(false);
    tvwTabs->setIndentation(27);
    tvwTabs->setIconSize(QSize(32, 32));
    tvwTabs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvwTabs->setMouseTracking(true); // hot tracking
    tvwTabs->setFrameShape(QFrame::NoFrame);
    tvwTabs->setFont(tahoma(11));
    tvwTabs->setStyleSheet(
        QStringLiteral("QTreeWidget { background: #111111; color: #C0A000; }"
                       "QTreeWidget::item:hover { color: #91C007; }"
                       "QTreeWidget::item:selected { background: #222222; color: #91C007; }"));
    // Each node's text is matched by name in the selection handler and in tvwTabsClick, so
    // renaming a node here means changing it there too.
    const std::pair<const char*, int> nodes[] = {{"Motors", 0}, {"Ports", 1}, {"Download", 2},
                                                 {"Upload", 3}, {"Save", 4},  {"Open", 6}};
    for (const auto& [text, icon] : nodes) {
        auto* item = new QTreeWidgetItem(tvwTabs, {QString::fromLatin1(text)});
        item->setIcon(0, nodeIcon(icon));
    }
    // The first node is selected before the handler is connected, so building emits no page
    // change.
    tvwTabs->setCurrentItem(tvwTabs->topLevelItem(0));
    // tvwTabsChange: showing a page cannot fail, so no Guarded here.
    connect(tvwTabs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Only Motors and Ports switch pages; the other nodes are actions run from tvwTabsClick
        // when the left button is released.
        if (!item)
            return;
        if (item->text(0) == QLatin1String("Motors"))
            ShowPage(panMotors);
        else if (item->text(0) == QLatin1String("Ports"))
            ShowPage(panPorts);
    });
    // Mouse events reach the tree's viewport, not the tree, so the filter goes there.
    tvwTabs->viewport()->installEventFilter(this);

    // The pages must exist before buildMotors and buildPorts, which size each page to them; the
    // separators' heights come from those page sizes.
    pages = new QStackedWidget(this);
    pages->setGeometry(kTreeWidth, 0, width() - kTreeWidth, height());
    panMotors = new QWidget;
    panPorts = new QWidget;
    for (QWidget* p : {panMotors, panPorts}) {
        SetBackground(p, kPage);
        p->setFont(tahoma(11));
        pages->addWidget(p);
    }
    buildMotors();
    buildPorts();
    buildPanels();
}

void TKT90frame::heading(QWidget* page, const char* text, int x)
{
    // Headings sit at y 10, above the first row at 36, in bold 13 px amber.
    auto* h = new QLabel(QString::fromLatin1(text), page);
    h->setFont(tahoma(13, true));
    SetTextColour(h, kAmber);
    h->move(x, 10);
    h->adjustSize();
}

void TKT90frame::separator(QWidget* page, int x)
{
    auto* line = new QWidget(page);
    SetBackground(line, kAmber);
    // A separator runs from the first row's top to 3 px above the page bottom: height - 36 - 3,
    // never below 0. It is kept so resizeEvent can stretch it.
    line->setGeometry(x, kRowTop, 3, std::max(0, page->height() - 39));
    fSeparators.push_back(line);
}

QLabel* TKT90frame::rowLabel(QWidget* page, const QString& text, int right, int y)
{
    // The label is right-aligned in a 100 px box ending at right; buildPanels passes the panel's x
    // - 4, leaving a 4 px gap.
    auto* l = new QLabel(text, page);
    SetTextColour(l, kAmber);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(right - 100, y, 100, 14);
    return l;
}

TArrowKeyPanel* TKT90frame::makePanel(QWidget* page, const std::string& name, int x, int y, int w)
{
    // Each panel is 14 px high and takes its cursor, its focus policy and its key handling from
    // its name through the model's rules.
    auto* p = new TArrowKeyPanel(page);
    p->setObjectName(QString::fromStdString(name));
    p->setGeometry(x, y, w, 14);
    p->setFont(tahoma(11, true));
    p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    p->setAutoFillBackground(true);
    focusColours(p, false);
    if (kt90::EditorModel::OnPortsPage(name))
        p->setCursor(Qt::PointingHandCursor);
    else if (kt90::EditorModel::TakesDrags(name))
        p->setCursor(Qt::SizeHorCursor);
    // ClickFocus has no TabFocus bit, so panels that are not tab stops are also passed over by
    // moveFocus.
    p->setFocusPolicy(kt90::EditorModel::IsTabStop(name) ? Qt::StrongFocus : Qt::ClickFocus);
    p->installEventFilter(this);
    // Key handling runs inside Guarded; the tree's page switch needs no such wrapper.
    connect(p, &TArrowKeyPanel::keyDown, this,
            [this, p](QKeyEvent* e) { Guarded([this, p, e] { PanelKeyDown(p, e); }); });
    connect(p, &TArrowKeyPanel::keyPress, this,
            [this](QKeyEvent* e) { Guarded([this, e] { PanelKeyPress(e); }); });
    // Panels are found again by name; a second field with the same name would replace the first in
    // the map.
    fPanels[name] = p;
    return p;
}

namespace {

// Where the value panels of a column begin on their page, and their width.
struct ColumnGeometry {
    int x, width;
};

ColumnGeometry columnGeometry(kt90::EditorPage page, int column)
{
    // Ports columns are 165 px apart: column 2 starts at 165 * 2 + 78 = 408. Motors column 0 is at
    // 104, wide 95; columns 1 and 2 start at 296 and 516, 84 px into the 220 px sections headed at
    // 222 and 442.
    if (page == kt90::EditorPage::Ports)
        return {165 * column + 78, 75};
    return column == 0 ? ColumnGeometry{104, 95}
                       : ColumnGeometry{212 + 220 * (column - 1) + 84, 75};
}

} // namespace

void TKT90frame::buildPanels()
{
    // Panels, their row labels and the tab order all come from the one
    // table of value panels.
    const auto rowOf = [](const kt90::PanelField& f) {
        return std::make_tuple(f.place.page, f.place.column, f.place.row);
    };
    // A row in which any field has a slot above 0 gets narrow panels for every field: 40 px wide
    // at x, x + 42 and x + 84 for slots 0, 1 and 2.
    std::set<decltype(rowOf(kt90::PanelFields().front()))> rowsOfThree;
    for (const kt90::PanelField& f : kt90::PanelFields())
        if (f.place.slot > 0)
            rowsOfThree.insert(rowOf(f));
    std::vector<const kt90::PanelField*> tabOrder[2];
    for (const kt90::PanelField& f : kt90::PanelFields()) {
        const bool ports = f.place.page == kt90::EditorPage::Ports;
        QWidget* pg = ports ? panPorts : panMotors;
        const ColumnGeometry g = columnGeometry(f.place.page, f.place.column);
        const int y = rowY(f.place.row);
        // Only a row's slot-0 field carries the row label.
        if (f.place.slot == 0)
            fRowLabels[f.panel] = rowLabel(pg, QString::fromStdString(f.label), g.x - 4, y);
        if (rowsOfThree.count(rowOf(f)))
            makePanel(pg, f.panel, g.x + 42 * f.place.slot, y, 40);
        else
            makePanel(pg, f.panel, g.x, y, g.width);
        // A negative tab group keeps a panel out of the explicit tab order.
        if (f.place.tabGroup >= 0)
            tabOrder[ports ? 1 : 0].push_back(&f);
    }
    for (auto& order : tabOrder) {
        // The stable sort orders by tab group, then motor, then index, and keeps table order for
        // equal keys; adjacent pairs are then chained with setTabOrder.
        std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
            return std::make_tuple(a->place.tabGroup, a->motor, a->place.tabIndex) <
                   std::make_tuple(b->place.tabGroup, b->motor, b->place.tabIndex);
        });
        for (std::size_t i = 1; i < order.size(); ++i)
            setTabOrder(fPanels.at(order[i - 1]->panel), fPanels.at(order[i]->panel));
    }
    // These five labels are kept so showAll can hide and retitle them; at() throws if the table
    // lacks any of these names.
    Label54 = fRowLabels.at("pn31MotorConfControl1");
    Label57 = fRowLabels.at("pn33MotorConfProtocol1");
    Label35 = fRowLabels.at("pn98PairMotors");
    Label58 = fRowLabels.at("pn32MotorConfControl2");
    Label59 = fRowLabels.at("pn34MotorConfProtocol2");
}

void TKT90frame::buildMotors()
{
    QWidget* pg = panMotors;
    pg->resize(pages->size());
    heading(pg, "Motor configuration", 10);
    separator(pg, 205);
    for (int m = 0; m < 2; ++m)
        heading(pg, m == 0 ? "Motor 1" : "Motor 2", 212 + 220 * m + 10);
    separator(pg, 425);
    lbRestoreMotors = new TLinkLabel(QStringLiteral("Restore defaults"), pg);
    // The link is placed 22 px above the bottom, which is why the page is resized first.
    lbRestoreMotors->move(10, pg->height() - 22);
    lbRestoreMotors->clicked = [this] { Guarded([this] { RestoreDefaultClick(); }); };
}

void TKT90frame::buildPorts()
{
    QWidget* pg = panPorts;
    pg->resize(pages->size());
    const char* headings[] = {"COM 0", "COM 1", "USB COM", "ETHERNET"};
    // Four columns 165 px apart: headings at 10, 175, 340 and 505, separators after the first
    // three at 160, 325 and 490.
    for (int c = 0; c < 4; ++c) {
        heading(pg, headings[c], 165 * c + 10);
        if (c < 3)
            separator(pg, 165 * c + 160);
    }
    lbRestorePorts = new TLinkLabel(QStringLiteral("Restore defaults"), pg);
    lbRestorePorts->move(10, pg->height() - 22);
    // A link that looks clickable acts like the one on the Motors page.
    lbRestorePorts->clicked = [this] { Guarded([this] { RestoreDefaultClick(); }); };
}

// Separators are re-stretched with the same height rule as separator().
void TKT90frame::resizeEvent(QResizeEvent*)
{
    // FrameResize: the separators run to 3 px above the page's bottom.
    for (QWidget* s : fSeparators)
        s->resize(3, std::max(0, s->parentWidget()->height() - 39));
}

TArrowKeyPanel* TKT90frame::panel(const std::string& name) const
{
    // An unknown name gives nullptr rather than throwing.
    const auto it = fPanels.find(name);
    return it == fPanels.end() ? nullptr : it->second;
}

void TKT90frame::focusColours(TArrowKeyPanel* p, bool focused)
{
    // The focused panel shows black on lime, the others lime on the page colour; the panels fill
    // their background, so the Window colour is painted.
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, focused ? kLime : kPage);
    pal.setColor(QPalette::WindowText, focused ? QColor(Qt::black) : kLime);
    p->setPalette(pal);
}

void TKT90frame::showAll()
{
    // Every panel's text is rewritten from the model, so after any model change one call to
    // showAll brings the screen up to date.
    for (const auto& [name, p] : fPanels)
        p->setText(QString::fromStdString(fModel.Caption(name)));
    // The template's rows decide which of the three optional rows are shown and what the first and
    // second rows' labels say.
    const kt90::TemplateRows& r = fModel.rows();
    for (QWidget* w : std::initializer_list<QWidget*>{Label54, panel("pn31MotorConfControl1"),
                                                      Label57, panel("pn33MotorConfProtocol1")})
        w->setVisible(r.row1);
    for (QWidget* w : std::initializer_list<QWidget*>{Label35, panel("pn98PairMotors")})
        w->setVisible(r.pairRow);
    for (QWidget* w : std::initializer_list<QWidget*>{Label58, panel("pn32MotorConfControl2"),
                                                      Label59, panel("pn34MotorConfProtocol2")})
        w->setVisible(r.row2);
    Label54->setText(QString::fromStdString(r.control1));
    Label57->setText(QString::fromStdString(r.protocol1));
    Label58->setText(QString::fromStdString(r.control2));
    Label59->setText(QString::fromStdString(r.protocol2));
}

void TKT90frame::setKT90Options(const kt90::TktFRAMParams& block)
{
    // An unchanged block returns early, so edits not yet applied stay on screen; a new block drops
    // them through CancelChanges.
    if (block == fModel.fKT90Options)
        return; // unconfirmed edits stay on screen
    fModel.fKT90Options = block;
    CancelChanges();
}

// Applying edits changes no caption, so nothing is redrawn.
void TKT90frame::ApplyChanges() { fModel.ApplyChanges(); }

void TKT90frame::CancelChanges()
{
    fModel.CancelChanges();
    showAll();
}

void TKT90frame::ShowPage(QWidget* page)
{
    pages->setCurrentWidget(page);
    page->setFocus();
}

void TKT90frame::moveFocus(TArrowKeyPanel* from, bool forward)
{
    QWidget* w = from;
    // The focus chain is walked at most 200 steps and left alone on coming back to the start; only
    // visible, enabled panels that take Tab focus are chosen, so hidden rows are skipped.
    for (int guard = 0; guard < 200; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == from)
            return;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled() &&
            qobject_cast<TArrowKeyPanel*>(w)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TKT90frame::PanelKeyDown(TArrowKeyPanel* p, QKeyEvent* e)
{
    const std::string name = p->objectName().toStdString();
    // The model is told of the panel first in case the key arrives before its FocusIn.
    if (fModel.focused() != name)
        fModel.PanelEnter(name);
    const int key = e->key();
    // Up and Down beep when the model returns true.
    if (key == Qt::Key_Up && fModel.Up() && infoBeep)
        infoBeep();
    else if (key == Qt::Key_Down && fModel.Down() && infoBeep)
        infoBeep();
    // Every key ends the same way, on the panel it was pressed on.
    fModel.FinishKey();
    // Enter and Escape act only on panels that take typed digits.
    if (kt90::EditorModel::TakesDigits(name)) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            fModel.EnterKey();
        else if (key == Qt::Key_Escape)
            fModel.EscapeKey();
    }
    // Captions are redrawn before the focus moves, so the panel being left shows its final value.
    showAll();
    // Left and Right move the focus, with the two jumps between the ends.
    if (key == Qt::Key_Left) {
        // Left from the first panel wraps to the last, and Right from the last wraps to the first.
        if (name == "pn30MotorConfTemplate")
            panel("pn71Motor2StopTime3")->setFocus(Qt::BacktabFocusReason);
        else
            moveFocus(p, false);
    } else if (key == Qt::Key_Right) {
        if (name == "pn71Motor2StopTime3")
            panel("pn30MotorConfTemplate")->setFocus(Qt::TabFocusReason);
        else
            moveFocus(p, true);
    }
    // Only the keys handled here are accepted; others go on to the panel's parents.
    if (IsArrowKey(key) || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        e->accept();
}

void TKT90frame::PanelKeyPress(QKeyEvent* e)
{
    const QChar c = e->text().front();
    // Only ASCII digits are typed; isDigit alone would also take digits of other scripts.
    if (c.isDigit() && c.unicode() < 0x80) {
        fModel.TypeDigit(c.digitValue());
        showAll();
        e->accept();
    }
}

bool TKT90frame::eventFilter(QObject* watched, QEvent* e)
{
    // The click is queued so tvwTabsClick reads the selection after the tree has moved it, and
    // false lets the tree still handle the click.
    if (watched == tvwTabs->viewport() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // After the tree has taken the click and moved its selection; a node
        // acts on the left button, as a tree click does.
        QMetaObject::invokeMethod(
            this, [this] { tvwTabsClick(); }, Qt::QueuedConnection);
        return false;
    }
    auto* p = qobject_cast<TArrowKeyPanel*>(watched);
    if (!p)
        return QWidget::eventFilter(watched, e);
    const std::string name = p->objectName().toStdString();
    switch (e->type()) {
    case QEvent::FocusIn: // PanelEnter
        focusColours(p, true);
        fModel.PanelEnter(name);
        break;
    case QEvent::FocusOut: // PanelExit: the value stays as it is
        focusColours(p, false);
        break;
    // A press focuses the panel before the model sees it, so FocusIn has already run PanelEnter;
    // the press is consumed.
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        p->setFocus(Qt::MouseFocusReason);
        fModel.PanelMouseDown(name, static_cast<int>(m->position().x()));
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A drag changes a value only with the left button alone and no modifier, and only on the
        // panel the model has focused.
        if (m->buttons() == Qt::LeftButton && m->modifiers() == Qt::NoModifier &&
            fModel.focused() == name) {
            fModel.PanelMouseMove(static_cast<int>(m->position().x()));
            showAll();
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        fModel.PanelDblClick(name);
        showAll();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void TKT90frame::tvwTabsClick()
{
    QTreeWidgetItem* item = tvwTabs->currentItem();
    if (!item)
        return;
    const QString node = item->text(0);
    // Download and Upload do nothing until their callbacks are set; Motors and Ports fall through,
    // as their pages are switched on selection. Clicking the same node again acts again.
    if (node == QLatin1String("Download") && onDownload)
        onDownload();
    else if (node == QLatin1String("Upload") && onUpload)
        onUpload();
    else if (node == QLatin1String("Save"))
        SaveToFile();
    else if (node == QLatin1String("Open"))
        OpenFromFile();
}

void TKT90frame::RestoreDefaultClick()
{
    // Defaults are filled into a copy of the current block, so a refusal changes nothing.
    if (!fUi->Confirm(QStringLiteral("Restore default?")))
        return;
    kt90::TktFRAMParams block = fModel.fKT90Options;
    kt90::FillDefaults(block);
    setKT90Options(block);
}

void TKT90frame::SaveToFile()
{
    // An empty name means the dialog was cancelled; the free function asks before overwriting,
    // applies the edits and shows any error.
    const QString name = fFiles->SaveFileName();
    if (!name.isEmpty())
        ::SaveToFile(name, *this, *fUi);
}

void TKT90frame::OpenFromFile()
{
    // The free function reads and checks the file before changing the editor, so a bad file leaves
    // the block and the edits as they were.
    const QString name = fFiles->OpenFileName();
    if (!name.isEmpty())
        ::OpenFromFile(name, *this, *fUi);
}
