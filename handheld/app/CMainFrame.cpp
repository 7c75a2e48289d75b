/*
 * Builds the main window: a menu bar above a map window, with three popups filled from the static
 * tables below. A chosen entry goes through forms::dispatch to OnCmdMsg, which offers its id to
 * the map window first and handles just the exit itself. The state of the entries also comes from
 * the map window, asked again each time a popup is about to open. The id-to-action map filled
 * while building the menus serves those refreshes and the lookups by id.
 */
#include "handheld/app/CMainFrame.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "handheld/app/CommandIds.h"
#include "handheld/app/MenuPlacement.h"
#include "platform/forms/Dispatch.h"

namespace {

// A separator's text is null and never read, since the loop in buildMenus tests the id first; the
// other texts are UTF-8.
struct Item {
    unsigned id;  // 0: separator
    const char* text;
};

const Item kView[] = {{cmd::DefaultView, "Default &View"}, {cmd::Layers, "&Layers"}, {0, nullptr},
                      {cmd::CenterGpsPos, "&Center GPS pos."}, {cmd::CenterCursorPos, "Center Cursor &pos."},
                      {0, nullptr}, {cmd::ZoomHilited, "&Zoom hilited"}, {cmd::CenterHilited, "Ce&nter hilited"},
                      {0, nullptr}, {cmd::ZoomIn, "Zoom In"}, {cmd::ZoomOut, "Zoom Out"}};
const Item kCommands[] = {{cmd::CursorOnGps, "Cursor &On GPS"}, {0, nullptr},
                          {cmd::ShowInformation, "Show &Information"}, {cmd::Search, "&Search"},
                          {cmd::SearchNext, "Searc&h next"}, {0, nullptr}, {cmd::Draw, "&Draw"},
                          {cmd::DeleteHilited, "D&elete hilited"}, {cmd::EndDraw, "End Dra&w"}, {0, nullptr},
                          {cmd::GpsTrace, "GPS trace"}, {cmd::GpsDebug, "GPS debug"}, {cmd::ChangeFuse, "Change Fuse"},
                          {0, nullptr}, {cmd::CompassCalib, "Compass Calib"}, {cmd::CompassOnOff, "Compass On/Off"}};
const Item kWork[] = {{cmd::CurrentParcelByPoint, "Particella corrente (punto)"},
                      {cmd::CurrentParcelFromList, "Particella corrente (lista)"},
                      {cmd::CurrentParcelInfo, "Info Particella Corrente"}, {0, nullptr},
                      {cmd::SurveyEligibility, "Rileva Ammissibilit\xC3\xA0"}, {cmd::SurveyFag, "Rileva FAG"},
                      {cmd::SurveyCompliance, "Rileva Condizionalit\xC3\xA0"}, {cmd::FieldPhoto, "Foto di campo"},
                      {0, nullptr}, {cmd::FinishParcelWork, "Fine Lavoro Particella"}, {0, nullptr},
                      {cmd::Statistics, "Statistiche"}, {cmd::AppExit, "EXIT"}};

}  // namespace

CMainFrame::CMainFrame(MapContext context, QWidget* parent) : QWidget(parent) {
    PreCreateWindow();
    OnCreate(std::move(context));
}

bool CMainFrame::PreCreateWindow() {
    setObjectName("CMainFrame");
    setWindowTitle("Tarvo");  // the frame's first title
    return true;
}

// The order matters: buildMenus queries m_mapWnd, so the map window is made first, and setTitle is
// hooked up before SetCurrentParcel needs it.
int CMainFrame::OnCreate(MapContext context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_commandBar = new QMenuBar(this);
    // Keeps the bar inside this layout even on platforms that have a global menu bar.
    m_commandBar->setNativeMenuBar(false);
    layout->addWidget(m_commandBar);
    m_mapWnd = new CMapWnd(std::move(context), this);
    m_mapWnd->setTitle = [this](const std::string& t) { setWindowTitle(QString::fromStdString(t)); };
    layout->addWidget(m_mapWnd, 1);
    buildMenus();
    resize(kClientWidth, kClientHeight);
    m_mapWnd->Create();
    m_mapWnd->SetCurrentParcel(std::string(), false);  // the title, now that the frame exists
    setFocusPolicy(Qt::StrongFocus);
    return 0;
}

void CMainFrame::buildMenus() {
    auto add = [this](const char* title, const Item* items, std::size_t n) {
        QMenu* menu = m_commandBar->addMenu(QString::fromUtf8(title));
        popups_.push_back(menu);
        MenuPlacement::keepInside(*menu, *this);
        for (std::size_t i = 0; i < n; ++i) {
            if (!items[i].id) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(items[i].text));
            const unsigned id = items[i].id;
            actions_[id] = a;
            bool enabled = true, checked = false;
            // OnUpdateCommand runs for every entry, but its answer only decides whether the two
            // GPS entries can be ticked; enabled and checked are dropped here and asked for again
            // in UpdatePopup.
            if (m_mapWnd->OnUpdateCommand(id, enabled, checked) && (id == cmd::GpsTrace || id == cmd::GpsDebug))
                a->setCheckable(true);
            QObject::connect(a, &QAction::triggered, this, [this, id] { forms::dispatch([&] { OnCmdMsg(id); }); });
        }
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { forms::dispatch([&] { UpdatePopup(menu); }); });
    };
    add("View", kView, std::size(kView));
    add("&Commands", kCommands, std::size(kCommands));
    add("Work", kWork, std::size(kWork));
    // Ctrl+Q beside the menu, so that the menu shows no shortcut column and fits the screen.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, this, [this] { forms::dispatch([&] { OnCmdMsg(cmd::AppExit); }); });
    addAction(quit);
    // Needs the Commands menu already added: operator[] would otherwise insert a null action and
    // this call would go through it.
    actions_[cmd::EndDraw]->setEnabled(false);  // grayed in the resource
}

// Finds each action's id by searching actions_ for its pointer; separators match nothing. Where
// OnUpdateCommand returns false, the entry keeps the state it had.
void CMainFrame::UpdatePopup(QMenu* popup) {
    for (QAction* a : popup->actions()) {
        for (const auto& [id, action] : actions_) {
            if (action != a) continue;
            bool enabled = true, checked = false;
            if (m_mapWnd->OnUpdateCommand(id, enabled, checked)) {
                a->setEnabled(enabled);
                if (a->isCheckable()) a->setChecked(checked);
            }
        }
    }
}

// The map window has first claim on any id, AppExit included. close() leads to closeEvent, which
// quits the application; false means that neither took the id.
bool CMainFrame::OnCmdMsg(unsigned id) {
    if (m_mapWnd->OnCommand(id)) return true;
    if (id == cmd::AppExit) {
        close();
        return true;
    }
    return false;
}

QAction* CMainFrame::Action(unsigned id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Indexes follow the order of the add calls: 0 View, 1 Commands, 2 Work. Others make at() throw,
// -1 too, as the cast turns it into a huge value.
QMenu* CMainFrame::Popup(int index) const { return popups_.at(static_cast<std::size_t>(index)); }

void CMainFrame::OnSetFocus() { m_mapWnd->setFocus(); }

void CMainFrame::focusInEvent(QFocusEvent*) { OnSetFocus(); }

void CMainFrame::closeEvent(QCloseEvent*) { QCoreApplication::quit(); }
