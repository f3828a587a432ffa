// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmMain.h"
#include "platform/processes/Process.h"

#include "app/BusTrayItem.h"
#include "reading/TemperFormat.h"
#include "app/frmAbout.h"
#include "base/AppError.h"
#include "base/NumberText.h"
#include "base/Version.h"
#include "client/FirstProviderEndpoints.h"
#include "client/SilenceWatch.h"
#include "client/ctlTemper.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmSlider.h"
#include "dialogs/mOpt.h"
#include "net/modSocketCore.h"
#include "platform/desktop/QtTexts.h"
#include "platform/processes/Memory.h"
#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"
#include "platform/stores/SettingsStore.h"
#include "render/TrayDigits.h"
#include "render/TrayIcon.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/SkinCatalog.h"
#include "settings/UserCatalogue.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cv::app {

namespace {

// The program's own icon: a small thermometer, drawn once.
QIcon programIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(245, 245, 245));
    p.drawRoundedRect(QRectF(12, 2, 8, 22), 4, 4);
    p.drawEllipse(QRectF(9, 19, 14, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 30, 30));
    p.drawRect(QRectF(14.5, 10, 3, 12));
    p.drawEllipse(QRectF(11.5, 21.5, 9, 7));
    return QIcon(pm);
}

const char* const kPosCaptions[] = {
    QT_TRANSLATE_NOOP("frmMain", "Верх-Слева"),   QT_TRANSLATE_NOOP("frmMain", "Низ-Справа"),
    QT_TRANSLATE_NOOP("frmMain", "Верх-Справа"),  QT_TRANSLATE_NOOP("frmMain", "Низ-Слева"),
    QT_TRANSLATE_NOOP("frmMain", "Центр-Сверху"), QT_TRANSLATE_NOOP("frmMain", "Центр-Снизу")};
const char* const kSizeCaptions[] = {"14", "19", "23", "30", "35", "42"};
constexpr int kIndexCount = 6;  // position and size items
constexpr int kFormatCount = 10; // format items
// A reading is stale once its age passes 1020 whole seconds.
constexpr int64_t kStaleAgeMs = 1021 * 1000;
// The stale check looks at most once a second, as a one-second tick would.
constexpr int64_t kStaleTickMs = 1000;
// At start the first request gets its reply wait before the cached reading's
// age is looked at, so that a reading on its way is shown without the sign.
constexpr int64_t kFirstReplyWaitMs = 2000;
// The tray tooltip keeps this many characters.
constexpr size_t kTooltipChars = 63;

// A whole number in 0..5 from a stored index; anything else (an edited store)
// gives 0, so that a menu item always carries the tick.
int indexSetting(const OptKey& key) {
    const int32_t v = GetOptInt(key);
    return v >= 0 && v <= 5 ? v : 0;
}

} // namespace

frmMain::frmMain(platform::EventLoop& loop, ProgramState& state, std::vector<std::string> argv)
    : loop_(loop), state_(state), argv_(std::move(argv)), txtMsg_(state_, *this),
      gdip_([this] { return loop_.localNow(); }), renderer_(state_, gdip_, *this, *this) {
    net::modSocketCore::setEventLoop(&loop_);
    // The client as placed on the window: its design-time property set is empty,
    // so every property takes its stored-set default (the reading is cached).
    ctlTemper_ = std::make_unique<client::ctlTemper>(loop_, PropertyBag{});
    silence_ = std::make_unique<client::SilenceWatch>(loop_, *ctlTemper_, [this] { showTooltip(); });
    history_ = std::make_unique<history::HistoryWriter>(history::historyPath(), [this] { return loop_.localNow(); });
    alerts_ = std::make_unique<history::AlertWatch>(loop_, &history::readAlertSettings, [this](const history::Alert& a) {
        if (!notifier_) notifier_ = std::make_unique<DesktopNotifier>();
        notifier_->notify(a);
    });
    alerts_->start();
    ctlTemper_->TemperReceive = [this](double t, const DateTime& when) {
        startHold_ = false;
        silence_->reading();
        history_->append(t, when);
        alerts_->reading(t, when);
        ctlTemper_TemperReceive(t, when);
    };
    ctlTemper_->PropertyChanged = [this](const std::string& name) {
        if (name == "valTime") armStaleCheck(true);
    };

    tray_ = std::make_unique<render::TrayIcon>();
    trayCallback_.mnuShow_Click = [this] { mnuShow_Click(); };
    trayCallback_.SetMenu = [this] { SetMenu(); };
    tray_->onMouseMessage = [this](int message) { TrayMessage(message); };

    stamp_.onMousePress = [this](Qt::MouseButton b) { Form_MouseDown(b); };
    stamp_.onMouseRelease = [this](Qt::MouseButton b) { Form_MouseUp(b); };
    stamp_.onDoubleClick = [this] { Form_DblClick(); };
    stamp_.onKeyPress = [this](int key) { Form_KeyDown(key); };
    stamp_.onCloseRequest = [this] { mnuExit_Click(); };

    popupMenu = [](QMenu& menu) { menu.exec(QCursor::pos()); };
    trayHostAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    menuReaderPresent = [] { return TrayHostWatcher::menuReaderPresent(); };
    makeBusTrayItem = [this]() -> std::unique_ptr<render::TrayItemSink> {
        return std::make_unique<BusTrayItem>([this](int message) { TrayMessage(message); });
    };
    iconOverBus = [] {
        return QGuiApplication::platformName() != QLatin1String("xcb") || TrayHostWatcher::hostRegistered();
    };
}

frmMain::~frmMain() {
    if (loaded_ && !unloaded_)
        Form_Unload();
    setTimerEnabled(false);
    if (frmOptions_)
        delete frmOptions_.data();
    if (frmAbout_)
        delete frmAbout_.data();
}

// --- Menu -------------------------------------------------------------------

void frmMain::addMenuItem(QMenu* menu, std::vector<QAction*>& items, const QString& caption,
                          std::function<void(int)> handler) {
    const int index = static_cast<int>(items.size());
    QAction* a = menu->addAction(caption);
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, a, [handler, index] { handler(index); });
    items.push_back(a);
}

QMenu& frmMain::menu() {
    if (!mnuPopUp_)
        buildMenu();
    return *mnuPopUp_;
}

// The menu is made when it is first needed (a right click, a tray host that
// reads it), with every item start-up creates and the ticks of the state it
// stands for; until then that state lives in the window alone.
void frmMain::buildMenu() {
    mnuPopUp_ = std::make_unique<QMenu>();
    QMenu* const pop = mnuPopUp_.get();
    pop->setTitle(QStringLiteral("Menu"));
    auto item = [this](QMenu* menu, const QString& caption, void (frmMain::*handler)(), bool checkable = false) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(checkable);
        QObject::connect(a, &QAction::triggered, a, [this, handler] { (this->*handler)(); });
        return a;
    };
    mnuShow = item(pop, tr("Скрыть"), &frmMain::mnuShow_Click);
    mnuTop = item(pop, tr("Впереди"), &frmMain::mnuTop_Click, true);
    mnuIndM = pop->addMenu(tr("Инд-р t°"));
    mnuInd = item(mnuIndM, tr("Задействовать"), &frmMain::mnuInd_Click, true);
    mnuIndM->addSeparator();
    mnuIndPosM = mnuIndM->addMenu(tr("Положение"));
    mnuIndSizeM = mnuIndM->addMenu(tr("Размер"));
    for (const char* caption : kPosCaptions)
        addMenuItem(mnuIndPosM, mnuIndPos, tr(caption), [this](int i) { mnuIndPos_Click(i); });
    for (const char* caption : kSizeCaptions)
        addMenuItem(mnuIndSizeM, mnuIndSize, QString::fromUtf8(caption), [this](int i) { mnuIndSize_Click(i); });
    pop->addSeparator();
    mnuSelectSkin = item(pop, tr("Вид"), &frmMain::mnuSelectSkin_Click, true);
    mnuFmtM = pop->addMenu(tr("Формат"));
    // Captions are filled from the reading (SetTemperFormat).
    addMenuItem(mnuFmtM, mnuFormat, QStringLiteral("+6.5"), [this](int i) { mnuFormat_Click(i); });
    for (int i = 1; i < kFormatCount; ++i)
        addMenuItem(mnuFmtM, mnuFormat, QString(), [this](int k) { mnuFormat_Click(k); });
    pop->addSeparator();
    mnuScale = item(pop, tr("Масштаб"), &frmMain::mnuScale_Click);
    mnuTrans = item(pop, tr("Прозрачность"), &frmMain::mnuTrans_Click);
    mnuOptions = item(pop, tr("Настройки"), &frmMain::mnuOptions_Click);
    pop->addSeparator();
    mnuAbout = item(pop, tr("О программе"), &frmMain::mnuAbout_Click);
    mnuExit = item(pop, tr("E&xit"), &frmMain::mnuExit_Click);
    mnuHistory = pop->addAction(QCoreApplication::translate("frmMain", "История"));
    QObject::connect(mnuHistory, &QAction::triggered, mnuHistory, [this] { mnuHistory_Click(); });
    // The ticks and captions of the state as it stands.
    mnuTop->setChecked(topTick_);
    mnuInd->setChecked(indTick_);
    mnuIndPos[static_cast<size_t>(state_.ind.Pos)]->setChecked(true);
    mnuIndSize[static_cast<size_t>(sizeIndex())]->setChecked(true);
    mnuSelectSkin->setChecked(txtMsg_.OptWnd != 0);
    SetMnuCaption();
    SetTemperFormat();
    // A menu opened by a tray host (over D-Bus, or by Qt on an XEmbed tray)
    // is brought up to date as SetMenu does before it opens the menu itself.
    QObject::connect(pop, &QMenu::aboutToShow, pop, [this] {
        if (!inSetMenu_)
            refreshMenu();
    });
    // The tray hosts open the same menu themselves; it is refreshed each time.
    tray_->setContextMenu(pop);
}

void frmMain::setIndTick(bool on) {
    indTick_ = on;
    if (mnuInd)
        mnuInd->setChecked(on);
}

void frmMain::tickIndPos(int index) {
    for (size_t i = 0; i < mnuIndPos.size(); ++i)
        mnuIndPos[i]->setChecked(static_cast<int>(i) == index);
}

void frmMain::tickIndSize(int index) {
    for (size_t i = 0; i < mnuIndSize.size(); ++i)
        mnuIndSize[i]->setChecked(static_cast<int>(i) == index);
}

int frmMain::sizeIndex() const {
    const int i = std::atoi(mnuIndSizeM_Tag.c_str());
    return i >= 0 && i < kIndexCount ? i : 0;
}

void frmMain::setTimerEnabled(bool on) {
    if (on && !tmrOn_) {
        tmrOn_ = true;
        armStaleCheck(true);
    } else if (!on && tmrOn_) {
        loop_.stopTimer(tmrId_);
        tmrId_ = 0;
        tmrOn_ = false;
    }
}

void frmMain::armStaleCheck(bool soon) {
    if (!tmrOn_) return;
    if (tmrId_ != 0) loop_.stopTimer(tmrId_);
    // The sign changes only when the reading's age passes 1020 s, when the
    // reading's time changes or when the clock is set; the loop wakes for
    // those alone. A stale reading waits for a new one or for the clock. The
    // age is real time (the client's readingAgeMs), so the deadline is a
    // moment of the clock, never a local time: a local time in the hour that
    // repeats in autumn has two moments, and the earlier may be long past.
    // A check that found nothing to do comes back no sooner than a second
    // later, whatever the deadline says.
    const int64_t now = loop_.clockMs();
    int64_t due = now;
    if (startHold_)
        due = now + kFirstReplyWaitMs;
    else if (!soon)
        due = state_.ind.Stale ? now + 10LL * 366 * 86400 * 1000
                               : now + std::max(kStaleTickMs, kStaleAgeMs - ctlTemper_->readingAgeMs());
    tmrId_ = loop_.startClockTimer(due, [this] {
        tmrId_ = 0;
        tmr_Timer();
    });
}

bool frmMain::timerRunning() const { return tmrOn_ && loop_.isTimerRunning(tmrId_); }

// --- Start-up and shutdown ----------------------------------------------------

void frmMain::Form_Load() {
    // 1. The stamp parameters start at zero, the text colour at 65535.
    state_.stamp = StampParams{};
    state_.adjust = PicAdjust{};
    state_.stamp.TextColor = 65535;
    // 2. The INI reader and the folder paths.
    ini_ = std::make_unique<INI_Class>();
    InitPaths(state_.paths);
    // What a writer killed mid-write left in the config folder goes now: a
    // killed "Ввод" of the options tool may never be followed by another.
    if (platform::foreignFolderProblem(platform::configDir()).empty())
        platform::removeLeftoverTemporaries(platform::configDir());
    optLink_ = std::make_unique<commands::OptionsLink>(txtMsg_, *this, state_.paths.AppDir, &loop_);
    // 3. The window icon.
    imgIco = programIcon();
    stamp_.setWindowIcon(imgIco);
    // 4. The skin catalogue: the user's own copy when there is a sound one
    // (the options tool keeps the choice of look there), else the shipped one.
    {
        const CatalogueChoice cat = ChooseCatalogue(*ini_, state_.paths);
        if (!cat.problem.empty())
            std::fprintf(stderr, "calorvane: the catalogue %s %s; the shipped one is used\n",
                         UserCataloguePath().c_str(), cat.problem.c_str());
        state_.paths.IniPath = cat.path;
        state_.catalog = cat.entries;
    }
    // 5. Scale and transparency.
    state_.stamp.ScaleX = static_cast<float>(GetOptDouble(opt::scX));
    state_.stamp.ScaleY = static_cast<float>(GetOptDouble(opt::scY));
    state_.stamp.ScaleOn = GetOptBool(opt::ScaleOn);
    state_.Trans = static_cast<uint8_t>(GetOptInt(opt::Trans));
    state_.TransOn = GetOptBool(opt::TransOn);
    // 6. The indicator switch and its timer; the first check waits for the
    // first request's reply (step 25).
    startHold_ = true;
    setIndTick(GetOptBool(opt::IndShow));
    setTimerEnabled(indTick_);
    // 7, 8. The other position and size items are made with the menu.
    // 9. Indicator position.
    const int pos = indexSetting(opt::IndPos);
    tickIndPos(pos);
    state_.ind.Pos = static_cast<int16_t>(pos);
    // 10. Indicator size; the index is kept as text in the submenu's tag.
    const int size = indexSetting(opt::IndSize);
    tickIndSize(size);
    state_.ind.Size = static_cast<float>(leadingNumber(kSizeCaptions[size]));
    mnuIndSizeM_Tag = std::to_string(size);
    // 11. The stored stamp configuration.
    txtMsg_.FileFromIni(*ini_);
    // 12, 13. Autorun, version check and the tray settings.
    state_.AutoRun = GetOptBool(opt::ARun);
    state_.VerChk = GetOptBool(opt::VerChk);
    state_.tray.TrTrans = GetOptBool(opt::TrTrans);
    state_.tray.TrCif = GetOptBool(opt::TrCif);
    state_.tray.TrBold = GetOptBool(opt::TrBold);
    for (int i = 0; i < 4; ++i)
        state_.tray.TrCol[i] = GetOptInt(*opt::TrCol[i]);
    // 14. The temperature format.
    state_.FormatNumber = GetOptLeadingWhole(opt::TmprFrmt);
    // 15. The other format items are made with the menu; their captions are
    // filled when it opens.
    // 16. The provider. A stored number outside the client's range (or not a
    // number at all) is deleted, and the run then counts as a first run.
    {
        const std::string stored = GetOpt("Prov", std::to_string(ctlTemper_->Prov()));
        int32_t prov = -1;
        try {
            prov = parseInt32(stored);
        } catch (const AppError&) {
            prov = -1;
        }
        if (prov < 0 || prov >= ctlTemper_->ProvCount()) {
            DelOpt("Prov");
            prov = 0;
        }
        state_.ProvSel = prov;
        state_.FirstRun = GetOpt("Prov", "Prov") == "Prov";
    }
    // 18. The stamp's place: the top-left corner, then the stored position.
    stamp_.move(0, 0);
    dialogs::LoadPos("PosMain", stamp_);
    // From here on every value the shutdown saves holds what the user has:
    // a display lost before this point leaves the store as it is.
    placed_ = true;
    // 19. Visible or hidden. A hidden stamp needs the tray icon to come back;
    // with no tray host it is shown (the stored choice stays as it was).
    stamp_.setVisible(GetOptBool(opt::Show) || !(trayHostAvailable && trayHostAvailable()));
    SetMnuCaption();
    // 20. Always on top.
    topTick_ = GetOptBool(opt::WinTop);
    if (mnuTop)
        mnuTop->setChecked(topTick_);
    SetOnTop(topTick_, stamp_);
    // 17. A first run opens the options dialog, once the stamp stands where it
    // will stay, so that the dialog opens beside it and keeps the focus.
    if (state_.FirstRun)
        mnuOptions_Click();
    // 21. The tray icon. A StatusNotifierItem host reads the menu as soon
    // as the icon is registered with it, so then the menu is there first.
    // A tray host that comes later gets the icon too.
    if (menuReaderPresent && menuReaderPresent())
        menu();
    trayOverBus_ = !iconOverBus || iconOverBus();
    tray_->TrayIconShow(-1, imgIco, "", 1);
    trayHostWatcher_ = std::make_unique<TrayHostWatcher>([this](TrayHostWatcher::Event e) { TrayHostCame(e); });
    // 22. The reading the client already holds (its cached last value).
    ctlTemper_TemperReceive(ctlTemper_->valTemper(), ctlTemper_->valTime());
    // 23. The provider.
    ctlTemper_->setProv(state_.ProvSel);
    // 24. The request prefix and the request tag.
    txtMsg_.ZaprosPrefix = std::string(ctlTemper_->IsMsWs() ? "CvX_" : "CvA_") + std::to_string(kVersionMajor) +
                           std::to_string(kVersionMinor) + "_";
    txtMsg_.ChangeZapros();
    // 25. Configure and start the client. A failed start has shown its message
    // box already; the program goes on without polling, showing what it has.
    ctlTemper_->setOprosTime(20);
    ctlTemper_->setCheckVer(state_.VerChk);
    ctlTemper_->setProgId(std::string(1, '\x03'));
    ctlTemper_->setDifTimeEvent(false);
    // The first provider's endpoints: the environment's, else the user's
    // setting, else the built-in list.
    client::applyFirstProviderEndpoints(*ctlTemper_, endpointOverride_);
    try {
        ctlTemper_->BeginStart();
        silence_->started();
    } catch (const AppError& e) {
        std::fprintf(stderr, "calorvane: the temperature client did not start: %s (%d, %s)\n",
                     e.description().c_str(), e.number(), e.source().c_str());
    }
    // 26. Scaling switch-off on a new skin.
    state_.ScaleAutoOff = GetOptBool(opt::ScaleAutoOff);
    loaded_ = true;
}

void frmMain::saveShutdownKeys() {
    // The keys go to the store in one rewrite, not one each: a large store
    // would otherwise hold up the exit once for every key.
    platform::SettingsBatch batch;
    // 2. The stamp's position.
    dialogs::SavePos("PosMain", stamp_);
    // 3. Scale and transparency.
    SaveOptNumber(opt::scX, state_.stamp.ScaleX);
    SaveOptNumber(opt::scY, state_.stamp.ScaleY);
    SaveOpt("Trans", std::to_string(state_.Trans));
    SaveOpt("ScaleOn", state_.stamp.ScaleOn ? "1" : "0");
    // 4. The indicator.
    SaveOpt("IndShow", indTick_ ? "1" : "0");
    SaveOpt("IndPos", std::to_string(state_.ind.Pos));
    SaveOpt("IndSize", mnuIndSizeM_Tag);
}

void frmMain::SaveOnLostDisplay() {
    // The display may go while the start-up is still under way (the stamp is
    // on the screen before the tray icon and the client are up); the save
    // then holds the values loaded so far.
    if (!placed_ || unloaded_)
        return;
    unloaded_ = true;
    saveShutdownKeys();
    if (optLink_)
        optLink_->SendText("W=0");
}

void frmMain::TrayHostCame(TrayHostWatcher::Event event) {
    if (!loaded_ || unloaded_)
        return;
    if (!trayOverBus_) {
        // An XEmbed icon is unknown to StatusNotifierItem hosts, and the window
        // system keeps its choice for the run: the icon is handed over to an
        // item of the program's own on the bus once a host is there to show
        // it (a watcher alone may still be waiting for its host). It leaves
        // any XEmbed tray as it goes, so a panel that speaks both shows it
        // once.
        if (!iconOverBus || !iconOverBus() || !makeBusTrayItem)
            return;
        tray_->handOverTo(makeBusTrayItem());
        trayOverBus_ = true;
    } else if (event == TrayHostWatcher::Event::WatcherCame || !tray_->isShown()) {
        // A new watcher knows none of the icons registered before; an icon
        // not shown yet (no host was there) is shown for the host that came.
        menu();
        tray_->reinstall();
    }
}

void frmMain::HandOver() {
    if (!loaded_ || unloaded_)
        return;
    if (!stamp_.isVisible())
        mnuShow_Click();
    if (stamp_.isVisible()) {
        stamp_.raise();
        stamp_.activateWindow();
    }
}

void frmMain::Form_Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    // 1. The INI reader.
    ini_.reset();
    // 2. to 4. The position, scale, transparency and indicator.
    saveShutdownKeys();
    // 5. The tray icon goes.
    tray_->TrayIconShow(0, QIcon(), "", 1);
    // 6. The options tool is told, when one is known.
    if (optLink_)
        optLink_->SendText("W=0");
    setTimerEnabled(false);
    ctlTemper_->BeginStop();
    stamp_.hide();
    if (frmOptions_)
        frmOptions_->hide();
    if (frmAbout_)
        frmAbout_->close();
    if (onUnloaded)
        onUnloaded();
}

// --- Menu commands -------------------------------------------------------------

void frmMain::SetMnuCaption() {
    if (mnuShow)
        mnuShow->setText(stamp_.isVisible() ? tr("Скрыть") : tr("Показать"));
}

void frmMain::refreshMenu() {
    if (optLink_)
        optLink_->CheckOptDll();
    if (mnuSelectSkin)
        mnuSelectSkin->setChecked(txtMsg_.OptWnd != 0);
    SetTemperFormat();
}

void frmMain::SetMenu() {
    menu();
    refreshMenu();
    if (popupMenu) {
        inSetMenu_ = true;
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{inSetMenu_};
        popupMenu(*mnuPopUp_);
    }
}

void frmMain::mnuShow_Click() {
    if (dialogsState_.SliderOpen) {
        if (QWidget* w = QApplication::activeModalWidget())
            w->activateWindow();
        return;
    }
    const bool visible = !stamp_.isVisible();
    stamp_.setVisible(visible);
    SaveOpt("Show", visible ? "True" : "False");
    SetMnuCaption();
    if (visible) {
        stamp_.activateWindow();
        stamp_.setFocus();
    }
}

void frmMain::mnuTop_Click() {
    // A menu item has already flipped its own tick.
    topTick_ = mnuTop ? mnuTop->isChecked() : !topTick_;
    SetOnTop(topTick_, stamp_);
    SaveOpt("WinTop", topTick_ ? "True" : "False");
}

void frmMain::mnuInd_Click() {
    // A menu item has already flipped its own tick.
    const bool on = mnuInd ? mnuInd->isChecked() : !indTick_;
    indTick_ = on;
    setTimerEnabled(on);
    if (state_.ind.Stale && !on) {
        state_.ind.Stale = false;
        DrawTemper(false);
    } else if (!state_.ind.Stale && on) {
        tmr_Timer();
    }
}

void frmMain::mnuIndPos_Click(int index) {
    if (index < 0 || index >= kIndexCount)
        return;
    tickIndPos(index);
    state_.ind.Pos = static_cast<int16_t>(index);
    DrawTemper(false);
}

void frmMain::mnuIndSize_Click(int index) {
    if (index < 0 || index >= kIndexCount)
        return;
    tickIndSize(index);
    mnuIndSizeM_Tag = std::to_string(index);
    state_.ind.Size = static_cast<float>(leadingNumber(kSizeCaptions[index]));
    DrawTemper(false);
}

void frmMain::mnuSelectSkin_Click() {
    if (txtMsg_.OptWnd != 0)
        optLink_->SendText("W=0");
    else
        optLink_->RunOptDll();
    if (mnuSelectSkin)
        mnuSelectSkin->setChecked(txtMsg_.OptWnd != 0);
}

void frmMain::mnuFormat_Click(int index) {
    state_.FormatNumber = static_cast<int16_t>(index);
    ctlTemper_TemperReceive(ctlTemper_->valTemper(), ctlTemper_->valTime());
    SaveOpt("TmprFrmt", std::to_string(index));
}

void frmMain::showSlider(int16_t focus) {
    dialogsState_.SliderFocus = focus;
    // One dialog for the run, so that it remembers which scale slider was used last.
    platform::needQtTexts();
    if (!frmSlider_)
        frmSlider_ = std::make_unique<dialogs::frmSlider>(*this, state_, dialogsState_, &stamp_);
    frmSlider_->ShowModal();
}

void frmMain::mnuScale_Click() { showSlider(1); }

void frmMain::mnuTrans_Click() { showSlider(0); }

void frmMain::mnuOptions_Click() {
    // An open dialog is only brought up again.
    if (frmOptions_ && frmOptions_->isVisible()) {
        frmOptions_->raise();
        frmOptions_->activateWindow();
        return;
    }
    if (!frmOptions_) {
        platform::needQtTexts();
        frmOptions_ = new dialogs::frmOptions(*this, state_, dialogsState_);
        if (!argv_.empty())
            frmOptions_->setProgramCommand(argv_.front(), std::vector<std::string>(argv_.begin() + 1, argv_.end()));
    }
    frmOptions_->Show();
}

void frmMain::mnuAbout_Click() {
    if (!frmAbout_) {
        platform::needQtTexts();
        frmAbout_ = new frmAbout(nullptr);
    }
    frmAbout_->show();
    SetOnTop(true, *frmAbout_);
}

void frmMain::mnuExit_Click() { Form_Unload(); }

void frmMain::mnuHistory_Click() {
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    if (platform::startProgram(self, {"--history"}) < 0)
        std::fprintf(stderr, "calorvane: the history window could not be started (%s)\n", self.c_str());
}

void frmMain::SetOnTop(bool onTop, QWidget& window) {
    if (&window == &stamp_) {
        stamp_.setOnTop(onTop);
        return;
    }
    const bool visible = window.isVisible();
    const QPoint at = window.pos();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window.move(at);
    if (visible)
        window.show();
    window.raise();
    window.activateWindow();
}

// --- Mouse, keys and tray ------------------------------------------------------------

void frmMain::Form_MouseDown(Qt::MouseButton button) {
    // A press moves the stamp as a press on a caption would: the window
    // system's move starts as soon as the mouse travels with the button held.
    // Only the left button moves a window there, so the right button is left
    // free for the menu on its release.
    if (button == Qt::LeftButton)
        stamp_.armDrag(QCursor::pos());
}

void frmMain::Form_MouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton)
        SetMenu();
}

void frmMain::Form_DblClick() {
    optLink_->CheckOptDll();
    if (txtMsg_.OptWnd != 0)
        optLink_->SendText("W=1");
    else
        optLink_->RunOptDll();
}

void frmMain::Form_KeyDown(int keyCode) {
    if (keyCode == 27)
        Form_Unload();
}

void frmMain::TrayMessage(int message) { trayCallback_.TrayCallback(message); }

// --- Formats and readings -------------------------------------------------------------

std::string frmMain::GetTemperFormat(int format) const { return reading::GetTemperFormat(Reading, format); }

void frmMain::SetTemperFormat() {
    // Each item is set to what it must show; an item that shows it already
    // is left alone, so a menu host hears only of real changes.
    for (size_t i = 0; i < mnuFormat.size(); ++i) {
        mnuFormat[i]->setText(QString::fromStdString(GetTemperFormat(static_cast<int>(i))));
        mnuFormat[i]->setChecked(static_cast<int>(i) == state_.FormatNumber);
    }
}

void frmMain::ctlTemper_TemperReceive(double reading, const DateTime& time) {
    armStaleCheck(true); // a new reading's age is looked at on the next pass
    // Until a first reading has come (none cached either) the client's
    // defaults were never measured: every display shows that there is none.
    Reading = ctlTemper_->hasReading() ? reading : std::numeric_limits<double>::quiet_NaN();
    readingTime_ = time;
    // A tray host may read the menu before it says it opens it.
    SetTemperFormat();
    DrawTemper(false);
    DrawTrayDigits();
    showTooltip();
    // The redraw's temporary pictures are freed by now, and the window's
    // painting is queued before this: once it is done, what they took goes
    // back to the system rather than staying with the idle program.
    loop_.post([] { platform::releaseFreeMemory(); });
}

void frmMain::showTooltip() {
    const bool silent = silence_->silent();
    std::string tip = reading::ClientTooltip(ctlTemper_->hasReading(), Reading, readingTime_,
                                    silent ? silence_->asked() : std::vector<std::string>{}, kTooltipChars);
    tray_->TrayTipSet(tip, 1);
    if (tip != lastTooltip_) {
        lastTooltip_ = std::move(tip);
        if (onTooltipChanged)
            onTooltipChanged(lastTooltip_);
    }
}

void frmMain::tmr_Timer() {
    startHold_ = false;
    const bool stale = ctlTemper_->readingAgeMs() >= kStaleAgeMs;
    if (stale != state_.ind.Stale) {
        state_.ind.Stale = stale;
        DrawTemper(false);
    }
    armStaleCheck(false);
}

// --- Hosts -----------------------------------------------------------------------------

void frmMain::DrawTemper(bool picChange) {
    ++redrawCount_;
    renderer_.DrawTemper(picChange);
}

void frmMain::SetZapros(const std::string& strZapros) {
    try {
        ctlTemper_->setStrZapros(strZapros);
    } catch (const AppError& e) {
        std::fprintf(stderr, "calorvane: request tag \"%s\" refused: %s\n", strZapros.c_str(),
                     e.description().c_str());
    }
}

void frmMain::CommandFailed(const commands::CommandFault& fault) {
    std::fprintf(stderr, "calorvane: command \"%s\" stopped at field %d: %s\n", fault.command.c_str(), fault.field,
                 fault.description.c_str());
}

void frmMain::SendText(const std::string& text) {
    if (optLink_)
        optLink_->SendText(text);
}

void frmMain::resizeStamp(int width, int height) {
    const QPoint at = stamp_.pos();
    stamp_.setFixedSize(width, height);
    stamp_.move(at);
}

void frmMain::update(const QImage& image, uint8_t constantAlpha) { stamp_.setImage(image, constantAlpha); }

qreal frmMain::devicePixelRatio() const { return stamp_.devicePixelRatioF(); }

int32_t frmMain::ProvCount() const { return ctlTemper_->ProvCount(); }
int32_t frmMain::Prov() const { return ctlTemper_->Prov(); }
void frmMain::setProv(int32_t prov) { ctlTemper_->setProv(prov); }
std::string frmMain::ProvName() const { return ctlTemper_->ProvName(); }
double frmMain::TemperCor() const { return ctlTemper_->TemperCor(); }
void frmMain::setTemperCor(double correction) { ctlTemper_->setTemperCor(correction); }
double frmMain::valTemper() const { return ctlTemper_->valTemper(); }
DateTime frmMain::valTime() const { return ctlTemper_->valTime(); }

void frmMain::DrawTrayDigits() {
    const double t = ctlTemper_->hasReading() ? ctlTemper_->valTemper() : std::numeric_limits<double>::quiet_NaN();
    render::DrawTrayDigits(t, state_.tray, picNotifier, *tray_, imgIco);
}

QRect frmMain::stampGeometry() const { return stamp_.frameGeometry(); }

} // namespace cv::app
