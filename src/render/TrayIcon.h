// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QSystemTrayIcon;

namespace cv::render {

// A tray icon of the program's own, on a host that the window system's icon
// cannot reach (a StatusNotifierItem host that came after the window system
// chose XEmbed for the run). Once the icon is handed over to it, it gets the
// picture and the tooltip whenever they change.
class TrayItemSink {
public:
    virtual ~TrayItemSink() = default;
    // Shows (or registers anew) the icon; `all` when nothing has been shown.
    virtual void show(const QIcon& icon, const QString& tip, bool all) = 0;
    virtual void hide() = 0;
};

// Mouse message numbers the tray icon reports, as the notification area of
// the system's first platform numbers them.
inline constexpr int kMsgLeftButtonDown = 0x201;
inline constexpr int kMsgLeftButtonDblClk = 0x203;
inline constexpr int kMsgRightButtonUp = 0x205;
inline constexpr int kMsgMiddleButtonUp = 0x208;

// The most characters a tooltip keeps.
inline constexpr int kTrayTipChars = 63;

// The program's one tray icon (id 1) over QSystemTrayIcon: the record of the
// last icon, tooltip and id, and the add, modify and delete calls. An added
// icon is always asked to show: where the desktop has no tray host yet, it
// appears as soon as an XEmbed tray comes (and comes back after the tray
// restarts); meanwhile it is built and kept up to date, and the last tooltip
// stays readable through tip().
class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // action -1 adds the icon with the given picture and tip, 0 deletes it, any
    // other value does nothing. The id is stored in every case.
    void TrayIconShow(int action, const QIcon& icon, const std::string& tip, int id);
    // Stores the tip (cut to 63 characters) and the id when given, and
    // modifies the icon.
    void TrayTipSet(const std::string& tip, std::optional<int> id = std::nullopt);
    // Stores the picture and modifies the icon; a given id is stored after.
    void TrayIconChange(const QIcon& icon, std::optional<int> id = std::nullopt);

    const std::string& tip() const { return tip_; } // UTF-8, at most 63 characters
    const QIcon& icon() const { return icon_; }
    int id() const { return id_; }
    bool isAdded() const { return added_; }
    // True while the icon is really on a tray host.
    bool isShown() const;

    // The icon's mouse messages (kMsg...), delivered on the UI thread.
    std::function<void(int mouseMessage)> onMouseMessage;

    // The menu a right click opens. StatusNotifierItem hosts show it
    // themselves (it is published over D-Bus) and an XEmbed tray opens it at
    // the click; either way the menu's aboutToShow comes first, so the owner
    // refreshes it there, and the right click is not reported as a message.
    void setContextMenu(QMenu* menu);
    // Takes the icon off its host and puts it back: a StatusNotifierItem host
    // that restarted forgets the icons registered with it.
    void reinstall();
    // Hands the icon over to `sink` for the rest of the run: the window
    // system's icon leaves its tray (an XEmbed icon undocks), so a host never
    // shows both, and the sink shows the record from now on.
    void handOverTo(std::unique_ptr<TrayItemSink> sink);
    bool handedOver() const { return sink_ != nullptr; }

    QSystemTrayIcon* systemTrayIcon() const { return tray_.get(); }

private:
    // Hands the record to the tray: all of it, or only what changed since.
    void modify(bool all = false);

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<TrayItemSink> sink_;
    QMenu* menu_ = nullptr;
    QIcon icon_;
    qint64 shownIcon_ = 0; // the cache key of the icon last handed to the tray
    std::string tip_;
    QString sinkTip_; // the tooltip last handed to the sink
    int id_ = 0;
    bool added_ = false;
};

// The tray icon's mouse handler: a left press shows or hides the stamp, a
// right release opens the popup menu, and while one of these actions runs
// (the menu has its own loop) further messages are dropped.
class TrayCallbackHandler {
public:
    std::function<void()> mnuShow_Click;
    std::function<void()> SetMenu;

    void TrayCallback(int mouseMessage);
    bool busy() const { return busy_; }

    // The message carried in a mouse-move x coordinate given in twips.
    static int messageFromX(double xTwips, double twipsPerPixelX);

private:
    bool busy_ = false;
};

} // namespace cv::render
