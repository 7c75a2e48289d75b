#pragma once
// The main frame: the command bar with menu 128 and, below it, the map window. Commands go to the
// map window first; "EXIT" (and Ctrl+Q) closes the frame.
#include <array>
#include <map>
#include <string>

#include <QWidget>

#include "handheld/app/CMapWnd.h"

class QAction;
class QMenu;
class QMenuBar;

class CMainFrame : public QWidget {
public:
    static constexpr int kClientWidth = 240, kClientHeight = 320;

    // Runs PreCreateWindow, then OnCreate.
    explicit CMainFrame(MapContext context, QWidget* parent = nullptr);

    // Offers the command to the map window first, then handles the exit.
    bool OnCmdMsg(unsigned id);
    // Runs the update handlers of a pop-up, as when it opens.
    void UpdatePopup(QMenu* popup);

    CMapWnd& MapWnd() { return *m_mapWnd; }
    QMenuBar& CommandBar() { return *m_commandBar; }
    QAction* Action(unsigned id) const;
    QMenu* Popup(int index) const;

    std::array<std::string, 6> m_toolTips{"File", "Help", "Cut", "Copy", "Paste", "About"};

protected:
    // The frame's window before its children: its class name and first title.
    bool PreCreateWindow();
    // The command bar with menu 128 and the map window, created on the comune's project; 0.
    int OnCreate(MapContext context);
    // Passes the focus on to the map window.
    void OnSetFocus();

    void focusInEvent(QFocusEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void buildMenus();
    QMenuBar* m_commandBar = nullptr;
    CMapWnd* m_mapWnd = nullptr;
    std::map<unsigned, QAction*> actions_;
    std::vector<QMenu*> popups_;
};
