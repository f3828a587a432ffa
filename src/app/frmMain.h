// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/StampWindow.h"
#include "app/TrayHostWatcher.h"
#include "commands/OptionsLink.h"
#include "commands/StampCommands.h"
#include "commands/StampHost.h"
#include "dialogs/DialogHost.h"
#include "app/DesktopNotifier.h"
#include "history/Alerts.h"
#include "history/HistoryWriter.h"
#include "platform/eventloop/EventLoop.h"
#include "render/Gdip.h"
#include "render/StampRenderer.h"
#include "settings/INI_Class.h"
#include "settings/ProgramState.h"

#include <QCoreApplication>
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cv::client {
class ctlTemper;
class SilenceWatch;
}
#include "render/TrayDigits.h"
#include "render/TrayIcon.h"
#include "app/TrayHostWatcher.h"
#include "app/frmAbout.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmSlider.h"

namespace cv::app {

// The main window: the stamp on the desktop and the owner of everything that
// lives for the whole run (the temperature client, the command box, the tray
// icon, the stale-reading timer, the skin catalogue). Form_Load brings the
// system up, Form_Unload saves the state and takes it down. Every handler of the
// context menu, the mouse, the keys and the tray is a public method so that
// tests drive it directly. Everything runs on the loop's thread.
class frmMain : public commands::StampHost,
                public render::StampHost,
                public render::StampSurface,
                public dialogs::DialogHost {
    Q_DECLARE_TR_FUNCTIONS(frmMain)

public:
    // `argv` is the program's command line, repeated by the start-with-the-OS entry.
    frmMain(platform::EventLoop& loop, ProgramState& state, std::vector<std::string> argv = {});
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Start-up and shutdown.
    void Form_Load();
    void Form_Unload();
    // The program is ending without its window (the display went away): saves
    // what Form_Unload saves and tells the options tool, touching no window.
    // Callable at any time, also in the middle of Form_Load: it does nothing
    // before the stored place is restored (nothing differs from the store
    // then) and once the window has unloaded.
    void SaveOnLostDisplay();
    // A second start of the program asked this one to come forward: the stamp
    // is shown (as "Показать" would) and raised.
    void HandOver();
    bool loaded() const { return loaded_; }
    // Whether a tray host is there to bring a hidden stamp back; asked at
    // start-up. Tests replace it.
    std::function<bool()> trayHostAvailable;
    // Called once the window has unloaded; the program then ends.
    std::function<void()> onUnloaded;

    // Menu, mouse, keys and tray.
    void SetMnuCaption();
    void SetMenu();
    void mnuShow_Click();
    void mnuTop_Click();
    void mnuInd_Click();
    void mnuIndPos_Click(int index);
    void mnuIndSize_Click(int index);
    void mnuSelectSkin_Click();
    void mnuFormat_Click(int index);
    void mnuScale_Click();
    void mnuTrans_Click();
    void mnuOptions_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    // Opens the history window: this program again with --history, a process of its own.
    void mnuHistory_Click();
    void Form_MouseDown(Qt::MouseButton button);
    void Form_MouseUp(Qt::MouseButton button);
    void Form_DblClick();
    void Form_KeyDown(int keyCode);
    // The tray icon's mouse message (0x201 left press, 0x205 right release).
    void TrayMessage(int message);
    void SetOnTop(bool onTop, QWidget& window);

    // Formats and readings.
    std::string GetTemperFormat(int format) const;
    void SetTemperFormat();
    void ctlTemper_TemperReceive(double reading, const DateTime& time) override;
    void tmr_Timer();
    std::string TooltipNow() const { return lastTooltip_; }
    // Told the tooltip text each time it changes.
    std::function<void(const std::string&)> onTooltipChanged;

    // commands::StampHost, render::StampHost, dialogs::DialogHost.
    void DrawTemper(bool picChange) override;
    void SetZapros(const std::string& strZapros) override;
    std::string TemperText(int format) override { return GetTemperFormat(format); }
    void CommandFailed(const commands::CommandFault& fault) override;
    void AlertsChanged() override { alerts_->settingsChanged(); }
    std::string SkinFile() const override { return txtMsg_.SkinFile; }
    std::string temperText() const override { return GetTemperFormat(state_.FormatNumber); }
    void SendText(const std::string& text) override;
    void resizeStamp(int width, int height) override;
    void update(const QImage& image, uint8_t constantAlpha) override;
    qreal devicePixelRatio() const override;
    int32_t ProvCount() const override;
    int32_t Prov() const override;
    void setProv(int32_t prov) override;
    std::string ProvName() const override;
    double TemperCor() const override;
    void setTemperCor(double correction) override;
    double valTemper() const override;
    DateTime valTime() const override;
    void DrawTrayDigits() override;
    QRect stampGeometry() const override;

    // The pieces, for the program and for tests.
    double Reading = 0;
    client::ctlTemper& ctlTemper() { return *ctlTemper_; }
    commands::StampCommands& txtMsg() { return txtMsg_; }
    commands::OptionsLink& optionsLink() { return *optLink_; }
    StampWindow& stamp() { return stamp_; }
    render::TrayIcon& tray() { return *tray_; }
    render::Gdip& gdip() { return gdip_; }
    dialogs::DialogsState& dialogsState() { return dialogsState_; }
    dialogs::frmOptions* optionsDialog() const { return frmOptions_; }
    dialogs::frmSlider* sliderDialog() const { return frmSlider_.get(); }
    frmAbout* aboutBox() const { return frmAbout_; }
    bool timerRunning() const;
    // How many redraws of the stamp were asked for since the window was made.
    int redrawCount() const { return redrawCount_; }
    // Deployment: the endpoints of the first provider, comma-separated, in place
    // of the built-in ones (set before Form_Load; empty keeps the built-in list).
    void setEndpointOverride(std::string endpoints) { endpointOverride_ = std::move(endpoints); }
    const std::string& ZaprosPrefix() const { return txtMsg_.ZaprosPrefix; }

    // The context menu, made at its first use (SetMenu, a tray host that
    // reads menus); the items below are null until then.
    QMenu& menu();
    bool menuMade() const { return mnuPopUp_ != nullptr; }
    // Whether a tray host that reads the menu as soon as the icon is there
    // (a StatusNotifierItem watcher on the session bus) is present; asked at
    // start-up. Tests replace it.
    std::function<bool()> menuReaderPresent;
    // Whether a tray icon made now would speak StatusNotifierItem: on X11
    // only while such a host is registered with the watcher, elsewhere always
    // (the window system's own rule). Asked when the icon is made and when
    // hosts come. Tests replace it.
    std::function<bool()> iconOverBus;
    // A StatusNotifierItem watcher came onto the session bus, or a host
    // registered with one: the icon is put back, or made anew over the bus
    // when it was made for XEmbed only.
    void TrayHostCame(TrayHostWatcher::Event event);
    // Makes the program's own StatusNotifierItem that the icon is handed over
    // to then (BusTrayItem); tests replace it.
    std::function<std::unique_ptr<render::TrayItemSink>()> makeBusTrayItem;

    // Menu items (the captions are the system's own).
    QAction* mnuShow = nullptr;
    QAction* mnuTop = nullptr;
    QMenu* mnuIndM = nullptr;
    QAction* mnuInd = nullptr;
    QMenu* mnuIndPosM = nullptr;
    std::vector<QAction*> mnuIndPos;
    QMenu* mnuIndSizeM = nullptr;
    std::vector<QAction*> mnuIndSize;
    std::string mnuIndSizeM_Tag; // the index of the ticked size item, as text
    QAction* mnuSelectSkin = nullptr;
    QMenu* mnuFmtM = nullptr;
    std::vector<QAction*> mnuFormat;
    QAction* mnuScale = nullptr;
    QAction* mnuTrans = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuHistory = nullptr;

    // How the context menu is shown; tests replace it so that nothing waits on
    // a menu. The default runs the menu at the mouse position.
    std::function<void(QMenu&)> popupMenu;

private:
    void buildMenu();
    // The ticks of the menu's state, kept here and shown by the menu once made.
    void setIndTick(bool on);
    void tickIndPos(int index);
    void tickIndSize(int index);
    int sizeIndex() const; // the ticked size item, from the submenu's tag
    void refreshMenu();
    void saveShutdownKeys();
    void showSlider(int16_t focus);
    void setTimerEnabled(bool on);
    // Arms the stale check: soon (on the next pass of the loop) or at the
    // reading's next transition.
    void armStaleCheck(bool soon);
    // Sets the tray tooltip from the client's reading and its silence.
    void showTooltip();
    void addMenuItem(QMenu* menu, std::vector<QAction*>& items, const QString& caption,
                     std::function<void(int)> handler);

    platform::EventLoop& loop_;
    ProgramState& state_;
    std::vector<std::string> argv_;
    QIcon imgIco;
    StampWindow stamp_;
    std::unique_ptr<client::ctlTemper> ctlTemper_;
    std::unique_ptr<client::SilenceWatch> silence_;
    // Every accepted reading, kept for the history window, the bar and the alerts.
    std::unique_ptr<history::HistoryWriter> history_;
    std::unique_ptr<history::AlertWatch> alerts_;
    std::unique_ptr<DesktopNotifier> notifier_; // made with the first alert
    std::unique_ptr<INI_Class> ini_;
    commands::StampCommands txtMsg_;
    std::unique_ptr<commands::OptionsLink> optLink_;
    render::Gdip gdip_;
    render::StampRenderer renderer_;
    std::unique_ptr<render::TrayIcon> tray_;
    dialogs::DialogsState dialogsState_;
    QPointer<dialogs::frmOptions> frmOptions_;
    QPointer<frmAbout> frmAbout_;
    std::unique_ptr<dialogs::frmSlider> frmSlider_;
    // The stale check's wall-clock deadline (see armStaleCheck).
    platform::EventLoop::TimerId tmrId_ = 0;
    bool tmrOn_ = false;
    bool startHold_ = false; // the first stale check waits for the first reply
    bool loaded_ = false;
    bool placed_ = false; // Form_Load has restored the place and read every value the shutdown saves
    bool unloaded_ = false;
    bool inSetMenu_ = false;
    std::unique_ptr<QMenu> mnuPopUp_;
    bool topTick_ = false; // "Впереди"
    bool indTick_ = false; // "Задействовать"
    render::TrayCanvas picNotifier; // the 16 by 16 canvas of the tray digits
    render::TrayCallbackHandler trayCallback_;
    std::unique_ptr<TrayHostWatcher> trayHostWatcher_;
    bool trayOverBus_ = false; // the icon was made for a StatusNotifierItem host
    std::string lastTooltip_;
    DateTime readingTime_; // the time of the reading last shown
    std::string endpointOverride_;
    int redrawCount_ = 0;
};

} // namespace cv::app
