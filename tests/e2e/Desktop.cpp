// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/Desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#ifdef CV_HAVE_XCB
#include <xcb/xcb.h>
#endif
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cv::e2e {

namespace {

// i3 without a configuration starts its first-run wizard; this one is all
// it needs.
const char* const kI3Config = "font pango:monospace 8\n"
                              "focus_follows_mouse no\n";

// One bottom panel with a task list and the notification area.
const char* const kXfcePanel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=320;y=460"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
    </property>
    <property name="plugin-3" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

// An LXQt panel at the bottom with only the status notifier plugin: a host
// that speaks StatusNotifierItem and nothing else.
const char* const kLxqtPanel = R"([General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
desktop=0
panelSize=32
iconSize=22
lineCount=1

[statusnotifier]
type=statusnotifier
)";

// A session bus that every user may connect to: sway's hosts run as a user
// of their own, the program as the tests do.
const char* const kAnyUserBus = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The user sway runs as when the tests run as root.
const char* const kSwayUser = "calorvane-e2e";

// waybar at the bottom with its tray alone.
const char* const kWaybarConfig = R"({"layer": "top", "position": "bottom", "height": 24,
 "modules-right": ["tray"], "tray": {"icon-size": 16, "spacing": 4}})";

// The temporary stream is closed at the end of the statement, so the text is on file before a host
// that reads it is started.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Splits on runs of white space of any kind, newlines included, and yields no empty words.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line must hold something other than spaces; dockedIcon() skips blank lines before it asks.
int indentOf(const std::string& line) {
    return static_cast<int>(line.find_first_not_of(' '));
}

} // namespace

Desktop::~Desktop() {
    // The hosts go before the X server and the bus they use.
    hosts_.clear();
    // There is a bus only if startBus() was called.
    if (bus_) bus_->stop();
    if (!swayDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(swayDir_, ignored);
        // sway leaves its XWayland display's lock and socket behind when it
        // is ended; they are its user's, and this run's.
        if (!swayUid_.empty() && display.size() > 1 && display[0] == ':') {
            // Display ":1" gives "/tmp/.X1-lock" and "/tmp/.X11-unix/X1".
            const std::string number = display.substr(1);
            for (const std::string& path : {"/tmp/.X" + number + "-lock", "/tmp/.X11-unix/X" + number}) {
                // lstat looks at the entry itself and not at what a link points to, so a file is
                // removed only when the entry belongs to sway's user.
                struct stat st {};
                if (::lstat(path.c_str(), &st) == 0 && std::to_string(st.st_uid) == swayUid_)
                    ::unlink(path.c_str());
            }
        }
    }
}

// setpriv replaces itself with the command, so the pid that Child holds is the command's own and
// signals reach it directly. The "--" keeps setpriv from reading the command's options as its own.
// Without a separate user the command is returned unchanged.
std::vector<std::string> Desktop::asSwayUser(std::vector<std::string> argv) const {
    if (swayUid_.empty()) return argv;
    std::vector<std::string> out = {"setpriv", "--reuid=" + swayUid_, "--regid=" + swayGid_, "--clear-groups", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

::testing::AssertionResult Desktop::startSway(bool waybar) {
    // Only root can switch to another user. Otherwise swayUid_ stays empty, and the steps below
    // that depend on it (chown, setpriv, xhost) are left out.
    if (::geteuid() == 0) {
        // id prints nothing on its standard output for an unknown user, and run() returns just
        // that output, so empty means that the user has to be made first.
        if (run({"id", "-u", kSwayUser}).empty())
            run({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kSwayUser});
        // Asked again, since the user may have been created a moment ago. The output ends in a
        // newline, which must go before the number is put into options and compared with a file's
        // owner.
        swayUid_ = run({"id", "-u", kSwayUser});
        swayGid_ = run({"id", "-g", kSwayUser});
        while (!swayUid_.empty() && swayUid_.back() == '\n') swayUid_.pop_back();
        while (!swayGid_.empty() && swayGid_.back() == '\n') swayGid_.pop_back();
        if (swayUid_.empty() || swayGid_.empty())
            return ::testing::AssertionFailure() << "no user " << kSwayUser << " for sway";
    }
    // A folder the user can reach (the tests' own folder is private).
    char dir[] = "/tmp/calorvane-sway-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so dir holds the real name afterwards. The folder is
    // open to its owner alone, which is why it is handed over with chown below.
    if (!::mkdtemp(dir)) return ::testing::AssertionFailure() << "mkdtemp";
    swayDir_ = dir;
    const std::string runtime = swayDir_ + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    // sway reports its session by way of a file. It is written under another name and then
    // renamed, so the wait below sees either no file or the whole line, not half of it.
    std::string config = "xwayland enable\n"
                         "output HEADLESS-1 resolution 640x480\n"
                         "exec sh -c 'echo \"$WAYLAND_DISPLAY $DISPLAY $SWAYSOCK\" > " +
                         swayDir_ + "/env.tmp && mv " + swayDir_ + "/env.tmp " + swayDir_ + "/env'\n";
    if (waybar) {
        writeFile(swayDir_ + "/waybar.json", kWaybarConfig);
        writeFile(swayDir_ + "/waybar.css", "* { font-size: 12px; }\n");
        config += "exec waybar -c " + swayDir_ + "/waybar.json -s " + swayDir_ + "/waybar.css\n";
    }
    writeFile(swayDir_ + "/config", config);
    // This has to follow the last file written here and precede the start of sway, which reads the
    // configuration and writes its env file as this user.
    if (!swayUid_.empty()) run({"chown", "-R", swayUid_ + ":" + swayGid_, swayDir_});
    Env env = {{"XDG_RUNTIME_DIR", runtime},  {"HOME", swayDir_},           {"WLR_BACKENDS", "headless"},
               {"WLR_HEADLESS_OUTPUTS", "1"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}};
    // The bus address gets to sway, and to the waybar it starts, only if startBus() ran before.
    // When sway has a user of its own, that bus must be one started with anyUser.
    if (extraEnv.count("DBUS_SESSION_BUS_ADDRESS"))
        env["DBUS_SESSION_BUS_ADDRESS"] = extraEnv["DBUS_SESSION_BUS_ADDRESS"];
    auto sway = std::make_unique<Child>();
    if (!sway->start(asSwayUser({"sway", "-c", swayDir_ + "/config"}), env, work.file("sway.out"),
                     work.file("sway.err")))
        return ::testing::AssertionFailure() << sway->error();
    // Moving the pointer into hosts_ leaves the Child where it is, so h stays valid. The entry is
    // made before the wait so that a sway that fails to come up is still ended with the desktop.
    Child& h = *sway;
    hosts_["sway"] = std::move(sway);
    std::string line;
    // The wait also ends when sway exits, so an early failure is reported at once and not after
    // the full limit.
    if (!waitFor(
            [&] {
                line.clear();
                std::ifstream(swayDir_ + "/env") >> line;
                return !line.empty() || !h.running();
            },
            20000) ||
        !h.running())
        return ::testing::AssertionFailure() << "sway did not come up: " << h.errors();
    // The line holds three words, such as "wayland-1 :0 /path/to/socket". If one variable was
    // empty, the later words move up and swaySocket_ stays empty, so the check below notices any
    // of the three missing.
    std::istringstream in(readText(swayDir_ + "/env"));
    std::string wayland;
    in >> wayland >> display >> swaySocket_;
    if (wayland.empty() || display.empty() || swaySocket_.empty())
        return ::testing::AssertionFailure() << "sway's session is incomplete: " << readText(swayDir_ + "/env");
    // An absolute path in WAYLAND_DISPLAY is used as it is, so the program finds sway's socket
    // although its own XDG_RUNTIME_DIR is a different folder.
    swayWayland_ = runtime + "/" + wayland;
    extraEnv["WAYLAND_DISPLAY"] = swayWayland_;
    // XWayland lets in its own user only; the program runs as the tests do.
    if (!swayUid_.empty()) {
        Child grant;
        const std::string base = work.file("xhost");
        // xhost has to run as sway's user, who is the one already let in. A status that was not
        // collected counts as 1, a failure.
        if (!grant.start(asSwayUser({"xhost", "+si:localuser:root"}),
                         {{"DISPLAY", display}}, base + ".out", base + ".err") ||
            !waitFor([&] { return !grant.running(); }, 20000) || grant.status().value_or(1) != 0)
            return ::testing::AssertionFailure() << "XWayland did not let the tests in: " << grant.errors();
    }
    return ::testing::AssertionSuccess();
}

// Searches sway's window tree depth first and returns the first match. No answer from swaymsg
// gives an empty document, hence an empty root object and no window.
std::optional<Desktop::SwayWindow> Desktop::swayWindow(const std::string& title) {
    const std::string tree = run({"swaymsg", "-s", swaySocket_, "-r", "-t", "get_tree"});
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(tree));
    std::optional<SwayWindow> found;
    // A std::function, because the lambda has to call itself for the child nodes.
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (found) return;
        // The name alone is not enough: nodes without a "shell" entry are passed over even when
        // their name equals the title.
        if (node.value(QStringLiteral("name")).toString().toStdString() == title &&
            node.contains(QStringLiteral("shell"))) {
            const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
            found = SwayWindow{node.value(QStringLiteral("type")).toString().toStdString(),
                               node.value(QStringLiteral("shell")).toString().toStdString(),
                               QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                                     r.value(QStringLiteral("width")).toInt(),
                                     r.value(QStringLiteral("height")).toInt()),
                               node.value(QStringLiteral("visible")).toBool()};
            return;
        }
        // sway lists floating windows apart from the tiled ones, so both lists have to be
        // followed.
        for (const char* list : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node.value(QLatin1String(list)).toArray())
                walk(child.toObject());
    };
    walk(doc.object());
    return found;
}

QImage Desktop::swayScreenshot() {
    const std::string file = swayDir_ + "/shot.png";
    // Without this, a grim that failed would leave the previous picture to be returned as the new
    // one.
    std::filesystem::remove(file);
    Child grim;
    const std::string base = work.file("grim");
    // The picture goes into sway's own folder, so grim runs as the user who may write there.
    if (!grim.start(asSwayUser({"grim", file}),
                    {{"XDG_RUNTIME_DIR", swayDir_ + "/runtime"}, {"WAYLAND_DISPLAY", swayWayland_}}, base + ".out",
                    base + ".err") ||
        !waitFor([&] { return !grim.running(); }, 20000))
        return {};
    // If the file is missing or unreadable the result is a null image, as on the failed start
    // above; keepScreenshot() ignores such an image.
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

// An empty result means that everything was found. If "i3" and "trayer" are absent, the message
// ends in "i3, trayer".
std::string Desktop::missingTools(const std::vector<std::string>& tools) const {
    std::string missing;
    for (const auto& t : tools)
        if (findInPath(t).empty()) missing += (missing.empty() ? "" : ", ") + t;
    return missing.empty() ? "" : "not installed (scripts/deps.sh installs them): " + missing;
}

::testing::AssertionResult Desktop::startBus(bool anyUser) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe";
    bus_ = std::make_unique<Child>();
    std::vector<std::string> argv = {"dbus-daemon", "--session", "--nofork", "--print-address=3"};
    if (anyUser) {
        writeFile(work.file("bus.conf"), kAnyUserBus);
        // Takes the place of "--session", since the configuration file states the bus type itself.
        argv[1] = "--config-file=" + work.file("bus.conf");
    }
    const bool started = bus_->start(argv, {}, work.file("bus.out"), work.file("bus.err"), {{fds[1], 3}});
    // With the write end closed here, read() returns 0 when the daemon exits, and the loop below
    // ends early.
    close(fds[1]);
    std::string addr;
    if (started) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patient(5000));
        while (addr.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // Waits in slices of 100 ms, so the deadline in the loop's condition is looked at
            // again even when nothing arrives.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            addr.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    // The newline shows that the address arrived whole. A daemon that could not be started ends up
    // here too, as addr is then still empty.
    if (addr.find('\n') == std::string::npos)
        return ::testing::AssertionFailure() << "the session bus did not start: " << bus_->errors();
    addr.erase(addr.find('\n'));
    // Later calls of run(), startHost() and startSway() take the address from here; a host started
    // before this does not learn of it.
    extraEnv["DBUS_SESSION_BUS_ADDRESS"] = addr;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Desktop::startHost(const std::string& name) {
    // Child::start() does not pass these variables on from the tests' own environment, so a host
    // gets the ones of this desktop, and the bus address if there is one.
    Env env = {{"DISPLAY", display}, {"XDG_CONFIG_HOME", configDir}, {"XDG_RUNTIME_DIR", runtimeDir}};
    if (extraEnv.count("DBUS_SESSION_BUS_ADDRESS"))
        env["DBUS_SESSION_BUS_ADDRESS"] = extraEnv["DBUS_SESSION_BUS_ADDRESS"];
    std::vector<std::string> argv = {name};
    // Stays empty for a host that has no known sign of being up.
    std::function<bool()> ready;
    // Gives back a function that asks the watcher anew at each call. As long as there is no
    // watcher on the bus, the reply is empty and the answer is false.
    const auto busHostRegistered = [this] {
        return [this] {
            return run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                        "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                        "string:org.kde.StatusNotifierWatcher", "string:IsStatusNotifierHostRegistered"})
                       .find("boolean true") != std::string::npos;
        };
    };
    // The inner function runs after this one has returned, so it keeps its own copy of the text.
    const auto rootHas = [this](const std::string& what) {
        return [this, what] { return run({"xprop", "-root"}).find(what) != std::string::npos; };
    };
    if (name == "openbox" || name == "i3" || name == "fluxbox") {
        if (name == "i3") {
            writeFile(work.file("i3.config"), kI3Config);
            argv = {"i3", "-c", work.file("i3.config")};
        }
        // fluxbox keeps its configuration (made on its first start, with the
        // tray in its tool bar) under $HOME/.fluxbox.
        if (name == "fluxbox") {
            env["HOME"] = work.file("home");
            run({"mkdir", "-p", env["HOME"]});
        }
        // A window manager following EWMH sets this property on the root window; xprop prints it
        // with its type in brackets when it is there.
        ready = rootHas("_NET_SUPPORTING_WM_CHECK(WINDOW)");
    } else if (name == "tint2") {
        // Its panel shows first; it takes icons once it owns the tray's selection.
        ready = [this] {
            return run({"xwininfo", "-root", "-tree"}).find("\"tint2\"") != std::string::npos &&
                   selectionOwned("_NET_SYSTEM_TRAY_S0");
        };
    } else if (name == "xcompmgr") {
        // A compositing manager owns the screen's compositing selection.
        ready = [this] { return selectionOwned("_NET_WM_CM_S0"); };
    } else if (name == "trayer") {
        // A tray 14 pixels high, as trayer users often set it.
        argv = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "14",
                "--SetDockType", "true", "--transparent", "false"};
        ready = [this] {
            return run({"xwininfo", "-root", "-tree"}).find("(\"panel\" \"trayer\")") != std::string::npos &&
                   selectionOwned("_NET_SYSTEM_TRAY_S0");
        };
    } else if (name == "lxqt-panel") {
        // writeFile() does not create folders, so this one must exist first, and the file must be
        // in place before the panel starts and reads it.
        run({"mkdir", "-p", configDir + "/lxqt"});
        writeFile(configDir + "/lxqt/panel.conf", kLxqtPanel);
        ready = busHostRegistered();
    } else if (name == "xfce4-panel") {
        const std::string dir = configDir + "/xfce4/xfconf/xfce-perchannel-xml";
        run({"mkdir", "-p", dir});
        writeFile(dir + "/xfce4-panel.xml", kXfcePanel);
        // dbus-send writes a reply to standard output and errors to standard error, so any output
        // at all means that the watcher answered.
        ready = [this] { return !run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                                      "/StatusNotifierWatcher", "org.freedesktop.DBus.Peer.Ping"})
                                    .empty(); };
    }
    auto host = std::make_unique<Child>();
    // The counter, shared with run(), gives each start its own output files, so a host started
    // twice does not overwrite what it said the first time.
    const std::string base = work.file(name + std::to_string(++tools_));
    if (!host->start(argv, env, base + ".out", base + ".err"))
        return ::testing::AssertionFailure() << host->error();
    Child& h = *host;
    // If a host of this name is still listed, this destroys its Child and so kills it, but only
    // after the new one was started. Use stopHost() first where the two must not overlap.
    hosts_[name] = std::move(host);
    if (!ready) {
        // Another host says nothing when it is up; it only must not have ended.
        if (!h.running()) return ::testing::AssertionFailure() << name << " ended: " << h.errors();
        return ::testing::AssertionSuccess();
    }
    // running() is asked first, so a host that died ends the wait at once. It is asked again
    // afterwards because the wait succeeds in that case too.
    if (!waitFor([&] { return !h.running() || ready(); }, 10000) || !h.running()) {
        auto failure = ::testing::AssertionFailure() << name << " did not come up";
        // There is a status only if the host ended by itself; one that merely took too long has
        // none, and the bracket is left out.
        if (const auto st = h.status())
            failure << " (it ended: " << (WIFEXITED(*st) ? "status " + std::to_string(WEXITSTATUS(*st))
                                                         : "signal " + std::to_string(WTERMSIG(*st)))
                    << ")";
        return failure << ": " << h.errors() << h.output();
    }
    return ::testing::AssertionSuccess();
}

void Desktop::stopHost(const std::string& name) {
    if (auto it = hosts_.find(name); it != hosts_.end()) {
        // Asks the host to end with SIGTERM first. Erasing the entry alone would leave it to the
        // destructor, which kills at once. A name that is not listed is ignored.
        it->second->stop();
        hosts_.erase(it);
    }
}

// Runs a short command to its end and returns its standard output. A failed start, a timeout and a
// command that printed nothing all give an empty string, and the exit status is not looked at, so
// callers judge by the text.
std::string Desktop::run(const std::vector<std::string>& argv) {
    Child tool;
    const std::string base = work.file("tool" + std::to_string(++tools_));
    // A UTF-8 locale, so that xprop prints window names as they are.
    Env env = {{"DISPLAY", display}, {"LC_ALL", "C.UTF-8"}};
    if (extraEnv.count("DBUS_SESSION_BUS_ADDRESS"))
        env["DBUS_SESSION_BUS_ADDRESS"] = extraEnv["DBUS_SESSION_BUS_ADDRESS"];
    if (!tool.start(argv, env, base + ".out", base + ".err")) return {};
    // On a timeout the tool is killed when it goes out of scope, and its output files stay in the
    // work folder.
    if (!waitFor([&] { return !tool.running(); }, 5000)) return {};
    std::string out = tool.output();
    unlink((base + ".out").c_str());
    unlink((base + ".err").c_str());
    return out;
}

// xprop prints the list as "... window id # 0x1400003, 0x1600003". What follows the '#', with
// commas made spaces, splits into the two ids, and each is then asked for its name. Without a '#'
// there is no list, as when no window manager runs.
std::vector<std::string> Desktop::clientWindows(const std::string& title) {
    std::vector<std::string> out;
    const std::string list = run({"xprop", "-root", "_NET_CLIENT_LIST"});
    const size_t hash = list.find('#');
    if (hash == std::string::npos) return out;
    std::string ids = list.substr(hash + 1);
    for (auto& c : ids)
        if (c == ',') c = ' ';
    for (const auto& id : words(ids)) {
        const std::string name = run({"xprop", "-id", id, "WM_NAME"});
        // The quotes on both sides make this a match of the whole name: the title "Clock" does not
        // find a window called "Clock settings".
        if (name.find("= \"" + title + "\"") != std::string::npos) out.push_back(id);
    }
    return out;
}

std::optional<std::string> Desktop::waitForClient(const std::string& title, int ms) {
    std::vector<std::string> found;
    // The result is not needed: found keeps the last list seen, and its size is checked below. Two
    // windows of the same title count as a failure just as none does.
    waitFor(
        [&] {
            found = clientWindows(title);
            return found.size() == 1;
        },
        ms);
    if (found.size() != 1) {
        // Said on the test's output, so that a failed wait shows what the
        // window manager had instead (not for a short probe made in a loop).
        if (ms >= 1000)
            std::fprintf(stderr, "%zu managed windows named \"%s\" after %s; the client list: %s; the windows:\n%s\n",
                         found.size(), title.c_str(), within(ms).c_str(),
                         run({"xprop", "-root", "_NET_CLIENT_LIST"}).c_str(),
                         run({"xwininfo", "-root", "-tree"}).c_str());
        return std::nullopt;
    }
    return found.front();
}

std::optional<QRect> Desktop::rectOf(const std::string& window) {
    const std::string info = run({"xwininfo", "-id", window});
    // stoi skips the spaces after the label and stops at the end of the number, so "Width: 200"
    // gives 200. The search minds upper and lower case, so "Width:" does not hit "Border width:".
    auto field = [&](const std::string& label) -> std::optional<int> {
        const size_t at = info.find(label);
        if (at == std::string::npos) return std::nullopt;
        return std::stoi(info.substr(at + label.size()));
    };
    const auto x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:"), w = field("Width:"),
               h = field("Height:");
    // A window that is gone yields no output, so the fields are missing and there is no rectangle.
    if (!x || !y || !w || !h) return std::nullopt;
    return QRect(*x, *y, *w, *h);
}

std::optional<QRect> Desktop::clientRect(const std::string& title) {
    const auto found = clientWindows(title);
    if (found.size() != 1) return std::nullopt;
    return rectOf(found.front());
}

// Empty when no window, or more than one, has the title; otherwise the unparsed text from
// wmState().
std::string Desktop::clientState(const std::string& title) {
    const auto found = clientWindows(title);
    return found.size() == 1 ? wmState(found.front()) : std::string();
}

bool Desktop::isViewable(const std::string& window) {
    // xwininfo says IsViewable only when the window and all its ancestors are mapped.
    // "IsUnviewable" does not contain this text, so it is not mistaken for it.
    return run({"xwininfo", "-id", window}).find("IsViewable") != std::string::npos;
}

std::string Desktop::wmState(const std::string& window) {
    return run({"xprop", "-id", window, "_NET_WM_STATE"});
}

std::optional<QRect> Desktop::dockedIcon(const std::string& hostName) {
    // In the tree, the tray's children are indented below the host's line.
    std::istringstream tree(run({"xwininfo", "-root", "-tree"}));
    // Below 0 means that the host has not been met yet, or that its part of the tree has been
    // left; otherwise lines with a larger indent belong to the host.
    int hostIndent = -1;
    for (std::string line; std::getline(tree, line);) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        const int indent = indentOf(line);
        if (hostIndent < 0) {
            // No name: any window below the root's own children (the panel's
            // tray sockets have no names).
            if (hostName.empty() ? indent > 5 : line.find("\"" + hostName + "\"") != std::string::npos)
                hostIndent = hostName.empty() ? 5 : indent;
            if (!hostName.empty() || hostIndent < 0) continue;
        }
        // A line no deeper than the host ends its part of the tree. The search then starts over,
        // so a further window of the same name is looked through as well.
        if (indent <= hostIndent) {
            if (line.find("\"" + hostName + "\"") == std::string::npos) hostIndent = -1;
            continue;
        }
        if (line.find("\"Calorvane\": (\"calorvane\"") == std::string::npos) continue;
        // "... 22x22+0+0  +608+456": the size, then the absolute place.
        const auto w = words(line);
        if (w.size() < 2) continue;
        // For "22x22+0+0  +608+456" size is "22x22+0+0" and abs is "+608+456". stoi stops at the
        // '+', which gives 22 by 22; the second '+' of abs is at index 4, which gives 608 and 456.
        // The result is QRect(608, 456, 22, 22).
        const std::string size = w[w.size() - 2], abs = w.back();
        const size_t x = size.find('x');
        // Starts at 1 to pass over the leading '+'. A negative place such as "+-5+10" splits
        // correctly too, into -5 and 10.
        const size_t plus = abs.find('+', 1);
        if (x == std::string::npos || plus == std::string::npos) continue;
        const int width = std::stoi(size.substr(0, x)), height = std::stoi(size.substr(x + 1));
        // The stamp and the hidden 1-pixel windows are not the icon.
        if (width <= 1 || height <= 1 || width > 64 || height > 64) continue;
        return QRect(std::stoi(abs.substr(1, plus - 1)), std::stoi(abs.substr(plus + 1)), width, height);
    }
    return std::nullopt;
}

bool Desktop::selectionOwned(const std::string& selection) {
#ifdef CV_HAVE_XCB
    // xcb_connect returns an object even when the connection fails, so the error is asked for
    // separately and the disconnect below is needed in both cases.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        // The argument 1 asks for the atom only if it exists already. A name that nobody has used
        // yet gives no atom, and so no owner, and the question does not create it.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<uint16_t>(selection.size()), selection.c_str()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            // Replies belong to the caller and are released with free(), which accepts the null of
            // a failed request.
            free(owner);
        }
        free(atom);
    }
    xcb_disconnect(c);
    return owned;
#else
    (void)selection;
    return true; // without xcb the host's own window is all there is to wait for
#endif
}

// A menu is told from the program's other visible windows by its override-redirect flag, which
// keeps the window manager from handling it, and by being larger than one pixel.
std::optional<QRect> Desktop::shownMenu() {
    for (const auto& id : words(run({"xdotool", "search", "--onlyvisible", "--class", "calorvane"}))) {
        const std::string info = run({"xwininfo", "-id", id, "-all"});
        if (info.find("Override Redirect State: yes") == std::string::npos) continue;
        if (const auto r = rectOf(id); r && r->width() > 1 && r->height() > 1) return r;
    }
    return std::nullopt;
}

::testing::AssertionResult Desktop::openMenuAt(int x, int y) {
    // Up to 8000 ms in all, with a new right click after each 1000 ms in which no menu appeared.
    if (waitFor(
            [&] {
                // A menu that showed late is not clicked again (a click on it
                // would choose an item).
                if (shownMenu()) return true;
                run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "3"});
                return waitFor([&] { return shownMenu().has_value(); }, 1000);
            },
            8000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no menu after a right click at " << x << "," << y << " "
                                         << within(8000);
}

// Returns the reply as dbus-send prints it; itemList() takes the single names out of it.
std::string Desktop::registeredItems() {
    return run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"});
}

std::string Desktop::menuLabels(const std::string& item) {
    // "service/path" as the watcher lists it.
    const size_t slash = item.find('/');
    if (slash == std::string::npos) return {};
    // ":1.42/StatusNotifierItem" gives the service ":1.42" and the path "/StatusNotifierItem"; the
    // slash stays with the path, as D-Bus requires.
    const std::string service = item.substr(0, slash), path = item.substr(slash);
    const std::string menu = run({"dbus-send", "--session", "--print-reply", "--dest=" + service, path,
                                  "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                                  "string:Menu"});
    const size_t at = menu.find("object path \"");
    if (at == std::string::npos) return {};
    // 13 is the length of the text searched for, its opening quote included, so the path begins
    // here and runs to the next quote.
    const size_t from = at + 13;
    const std::string menuPath = menu.substr(from, menu.find('"', from) - from);
    // Asks for the menu from its root (0), to any depth (-1), with the labels alone. The reply is
    // returned unparsed, for the caller to search.
    return run({"dbus-send", "--session", "--print-reply", "--dest=" + service, menuPath,
                "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1", "array:string:label"});
}

} // namespace cv::e2e

namespace cv::e2e {

std::vector<std::string> Desktop::itemList() {
    std::vector<std::string> items;
    const std::string reply = registeredItems();
    // Takes the text between the quotes after each "string" in the reply. Adding 8, the length of
    // the pattern, moves to the first character of the name, and the next search begins at the
    // closing quote.
    for (size_t at = reply.find("string \""); at != std::string::npos; at = reply.find("string \"", at)) {
        at += 8;
        const size_t end = reply.find('"', at);
        if (end == std::string::npos) break;
        items.push_back(reply.substr(at, end - at));
        at = end;
    }
    return items;
}

// Saves only if the variable names a folder, which must exist, since QImage::save does not create
// it. The same name overwrites an earlier picture.
void Desktop::keepScreenshot(const std::string& name, const QImage& shot) {
    const char* dir = std::getenv("CALORVANE_E2E_SHOTS");
    if (!dir || !*dir || shot.isNull()) return;
    shot.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

} // namespace cv::e2e
