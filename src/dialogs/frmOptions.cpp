// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/frmOptions.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "dialogs/mColorSelect.h"
#include "dialogs/mOpt.h"
#include "platform/desktop/Autostart.h"
#include "platform/desktop/DragWindow.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace cv::dialogs {

namespace {

// Edits the program's options in a modeless dialog that applies some changes at once. Form_Load()
// fills the controls from the shared state and the host and copies the tray settings and the
// correction; the handlers then write tray and correction changes straight to the state and the
// client and ask for a redraw. The buttons, the keys and done() lead to finish(), which stores or
// restores; provider, version check and autostart are read from their controls only when storing.
// finished_ lets finish() run once per opening, and the run line must be computed before autostart
// is looked at.
constexpr int kCorMin = -201;
// The bar counts tenths of a degree downwards: -201 is +10.0, -101 is 0.0 and -1 is -10.0, so the
// top of the vertical bar is the warmest correction.
constexpr int kCorMax = -1;
constexpr int kCorDesign = -101;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QGroupBox* group(const QString& title, QWidget* parent) {
    return new QGroupBox(title, parent);
}

} // namespace

// The dialog keeps references to host, state and dialogs, so they must outlive it. finished_
// starts true, which makes the first Show() load the controls and a close before any loading store
// nothing.
frmOptions::frmOptions(DialogHost& host, ProgramState& state, DialogsState& dialogs, QWidget* parent)
    : QDialog(parent), host_(host), state_(state), dialogs_(dialogs) {
    setObjectName("frmOptions");
    // A fixed dialog frame without a caption: the window system draws nothing,
    // the dialog paints its own raised border.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(tr("Настройки"));
    setModal(false);

    const QStringList args = QCoreApplication::arguments();
    fileName_ = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    for (qsizetype i = 1; i < args.size(); ++i)
        arguments_.push_back(args[i].toStdString());

    build();
    installKeyPreview(this, [this](int key) { return Form_KeyDown(key); });
}

void frmOptions::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    // Set explicitly, so that the controls inside the bold frame do not inherit its weight.
    QFont normal = font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);

    // The upper part: the program's own settings.
    auto* framProgram = group(tr("Настройки программы"), this);
    framProgram->setFont(bold);
    auto* program = new QHBoxLayout(framProgram);
    program->setContentsMargins(6, 4, 6, 6);

    auto* framProv = group(tr("Выбор провайдера"), framProgram);
    framProv->setFont(normal);
    framProv->setToolTip(tr("Выбор провайдера сети получения температуры"));
    auto* provBox = new QVBoxLayout(framProv);
    cmbProv = new QComboBox(framProv);
    cmbProv->setFont(bold);
    cmbProv->setEditable(false);
    cmbProv->setToolTip(tr("Выбор провайдера сети получения температуры"));
    provBox->addWidget(cmbProv);
    program->addWidget(framProv, 1);

    auto* framCor = group(tr("Коррекция т-ры"), framProgram);
    framCor->setFont(normal);
    auto* corBox = new QHBoxLayout(framCor);
    lblTCor = new QLabel(q("0.0"), framCor);
    lblTCor->setToolTip(tr("Коррекция температуры от -10 до +10 °C"));
    lblTCor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTCor->setMinimumWidth(lblTCor->fontMetrics().horizontalAdvance(q("-10.0")) + 4);
    lbl = new QLabel(q("°C"), framCor);
    lbl->setToolTip(tr("Это температура"));
    scrlT = new QScrollBar(Qt::Vertical, framCor);
    scrlT->setRange(kCorMin, kCorMax);
    scrlT->setSingleStep(1);
    scrlT->setPageStep(5);
    scrlT->setValue(kCorDesign);
    scrlT->setFixedHeight(34);
    scrlT->setFocusPolicy(Qt::StrongFocus);
    corBox->addWidget(lblTCor);
    corBox->addWidget(lbl);
    corBox->addWidget(scrlT);
    program->addWidget(framCor);

    auto* framChecks = group("", framProgram);
    framChecks->setFont(normal);
    auto* checks = new QVBoxLayout(framChecks);
    chkVer = new QCheckBox(tr("Версия"), framChecks);
    chkVer->setToolTip(tr("Вкл/Выкл проверку новой верии термометра"));
    chkAutoRun = new QCheckBox(tr("Автозапуск"), framChecks);
#if defined(_WIN32)
    chkAutoRun->setToolTip(tr("Вкл/Выкл запуска программы при загрузке Windows"));
#else
    chkAutoRun->setToolTip(tr("Вкл/Выкл запуска программы при входе в сеанс рабочего стола"));
#endif
    checks->addWidget(chkVer);
    checks->addWidget(chkAutoRun);
    program->addWidget(framChecks);
    root->addWidget(framProgram);

    // The middle part: the tray icon.
    auto* framTray = group(tr("Иконка в трее"), this);
    auto* tray = new QHBoxLayout(framTray);
    tray->setContentsMargins(6, 4, 6, 6);

    auto* framView = group(tr("Вид"), framTray);
    auto* view = new QGridLayout(framView);
    optIconTray[0] = new QRadioButton(tr("Классический"), framView);
    optIconTray[0]->setToolTip(tr("Обычный вид иконки в трее"));
    optIconTray[1] = new QRadioButton(tr("Цифровой"), framView);
    optIconTray[1]->setToolTip(tr("Отображает темпер-ру в трее (десятые градуса будут округляться)"));
    chkTransparent = new QCheckBox(tr("Прозрачный"), framView);
    chkTransparent->setToolTip(tr("Включает прозрачность фона иконки в трее"));
    chkFontBold = new QCheckBox(tr("Жирный"), framView);
    chkFontBold->setToolTip(tr("Жирный шрифт цифр в трее"));
    view->addWidget(optIconTray[0], 0, 0);
    view->addWidget(optIconTray[1], 1, 0);
    view->addWidget(chkTransparent, 0, 1);
    view->addWidget(chkFontBold, 1, 1);
    tray->addWidget(framView, 1);

    auto* framColor = group(tr("Цвет при температуре"), framTray);
    auto* colors = new QHBoxLayout(framColor);
    const char* const signTitle[] = {"(+)", "(-)"};
    const char* const signTip[] = {QT_TRANSLATE_NOOP("frmOptions", "При положительной темп-ре"),
                                   QT_TRANSLATE_NOOP("frmOptions", "При отрицательной темп-ре")};
    QGroupBox* framSign[2] = {};
    for (int s = 0; s < 2; ++s) {
        framSign[s] = group(q(signTitle[s]), framColor);
        framSign[s]->setToolTip(tr(signTip[s]));
        auto* grid = new QGridLayout(framSign[s]);
        for (int k = 0; k < 2; ++k) {
            // The index matches TrCol: 0 and 1 are digits and background for zero and above, 2 and
            // 3 the same below zero. For s = 1 and k = 0 it is 2, the digits below zero.
            const int index = s * 2 + k;
            auto* label = new QLabel(k == 0 ? tr("Цифры") : tr("Фон"), framSign[s]);
            if (index == 0) label->setToolTip(tr("Цвет цифр в трее при темп-ре большей или равной нулю"));
            if (index == 1)
                label->setToolTip(tr("Цвет фона иконки в трее при темп-ре большей или равной нулю"));
            picTIconColor[index] = new ColorBox(framSign[s]);
            picTIconColor[index]->onClick = [this, index] { picTIconColor_Click(index); };
            grid->addWidget(picTIconColor[index], k, 0);
            grid->addWidget(label, k, 1);
        }
        colors->addWidget(framSign[s]);
    }
    tray->addWidget(framColor);
    root->addWidget(framTray);

    // The bottom: two check boxes drawn as push buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    chkOkCancel[1] = new QPushButton(tr("Ввод"), this);
    chkOkCancel[0] = new QPushButton(tr("Отмена"), this);
    for (int i : {1, 0}) {
        chkOkCancel[i]->setCheckable(true);
        // Without a default button QDialog does not press one on Enter; Form_KeyDown() handles
        // that key.
        chkOkCancel[i]->setAutoDefault(false);
        chkOkCancel[i]->setDefault(false);
        chkOkCancel[i]->setMinimumWidth(80);
        buttons->addWidget(chkOkCancel[i]);
    }
    root->addLayout(buttons);

    fram = {framProgram, framProv,  framCor,     framChecks, framTray,
            framView,    framColor, framSign[0], framSign[1]};
    for (QGroupBox* f : fram)
        f->installEventFilter(this);

    connect(scrlT, &QScrollBar::valueChanged, this, [this] { scrlT_Change(); });
    for (int i = 0; i < 2; ++i)
        connect(optIconTray[i], &QRadioButton::toggled, this, [this](bool on) {
            // Switching raises toggled on both buttons; only the one turned on calls the handler,
            // so the tray is drawn once.
            if (on) optIconTray_Click();
        });
    connect(chkFontBold, &QCheckBox::toggled, this, [this] { chkFontBold_Click(); });
    connect(chkTransparent, &QCheckBox::toggled, this, [this] { chkTransparent_Click(); });
    for (int i = 0; i < 2; ++i)
        connect(chkOkCancel[i], &QPushButton::toggled, this, [this, i] { chkOkCancel_Click(i); });

    setFixedSize(sizeHint().expandedTo(QSize(344, 212)));
}

// Takes effect at the next ComputeRunLine(); RunLine() keeps the old line until then. A name
// without a slash is used whole.
void frmOptions::setProgramCommand(std::string fileName, std::vector<std::string> arguments) {
    // The program always runs from its own folder; a path given here (the
    // command line's first word, say) only names the file.
    if (const size_t slash = fileName.rfind('/'); slash != std::string::npos) fileName.erase(0, slash + 1);
    fileName_ = std::move(fileName);
    arguments_ = std::move(arguments);
}

void frmOptions::Show() {
    // An open dialog is only brought to the front: loading it again would
    // lose what Cancel has to restore.
    if (!isVisible() || finished_) Form_Load();
    show();
    raise();
    activateWindow();
}

// The handlers raised by these assignments write back the tray values they were loaded from, so
// state_ does not change. The correction needs loading_ as well, because rounding and clamping
// could alter it.
void frmOptions::Form_Load() {
    finished_ = false;

    // The provider names, read by walking the client through its providers.
    const int32_t remembered = host_.Prov();
    cmbProv->clear();
    for (int32_t i = 0; i < host_.ProvCount(); ++i) {
        host_.setProv(i);
        cmbProv->addItem(QCoreApplication::translate("ctlTemper", host_.ProvName().c_str()));
    }
    host_.setProv(remembered);
    // A selection outside the list falls back to the first entry; with no providers the box stays
    // empty and its index is -1.
    cmbProv->setCurrentIndex(remembered >= 0 && remembered < cmbProv->count() ? remembered : 0);

    // A correction outside the bar's reach (an edited registry cache) is shown
    // at the nearest end; the client keeps its value until the bar moves.
    SavedCor = host_.TemperCor();
    loading_ = true;
    // The inverse of scrlT_Change(): a correction of 2.5 gives -126. One of 0.25 gives -103.5,
    // rounds to -104 and shows as 0.3.
    double v = -10.0 * SavedCor - 101.0;
    // NaN has no place in the range and no defined conversion to int, so it becomes the zero
    // position first.
    if (!std::isfinite(v)) v = kCorDesign;
    v = std::clamp(v, static_cast<double>(kCorMin), static_cast<double>(kCorMax));
    const int value = static_cast<int>(roundTo(v, 0, Rounding::HalfToEven));
    // An unchanged value raises no valueChanged, so the label is refreshed by a direct call.
    if (scrlT->value() == value)
        scrlT_Change();
    else
        scrlT->setValue(value);
    loading_ = false;

    chkAutoRun->setChecked(state_.AutoRun);
    chkVer->setChecked(state_.VerChk);

    optIconTray[1]->setChecked(state_.tray.TrCif);
    optIconTray[0]->setChecked(!state_.tray.TrCif);
    // Called directly because the buttons stay silent when the mode is the one already shown, yet
    // the two check boxes still need their enabled state.
    optIconTray_Click();

    chkFontBold->setChecked(state_.tray.TrBold);
    chkTransparent->setChecked(state_.tray.TrTrans);

    for (int i = 0; i < 4; ++i)
        picTIconColor[i]->setColor(state_.tray.TrCol[i]);

    if (GetOpt(opt::PosOpt.name, "").empty()) {
        // No place of its own yet (the first run): the middle of the screen
        // the stamp is on, clear of the stamp, which stays above it.
        const QRect stamp = host_.stampGeometry();
        QScreen* screen = QGuiApplication::screenAt(stamp.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QPoint at = placeBeside(frameGeometry().size(), stamp, screen->availableGeometry());
            MoveClientTo(*this, at.x(), at.y());
        }
    } else {
        LoadPos(opt::PosOpt.name, *this);
    }

    TraySnapshot = state_.tray;
}

void frmOptions::scrlT_Change() {
    const int v = scrlT->value();
    // The value -151 gives (151 - 101) / 10 = 5.0.
    const double c = static_cast<double>(-v - 101) / 10.0;
    const std::string text = CommaToPoint(formatPattern(c, "0.0"));
    lblTCor->setText(QString::fromStdString(text));
    // While loading only the label follows; the client keeps its own, perhaps finer, correction.
    if (loading_) return;
    // Parsing the label's text gives the client the same tenth that the user sees.
    host_.setTemperCor(parseDoubleWith(text, '.'));
    host_.ctlTemper_TemperReceive(host_.valTemper(), host_.valTime());
}

// Transparency and bold can be changed only in the digital mode; their ticks are kept while
// disabled. The state is set before the redraw, which draws from the tray settings.
void frmOptions::optIconTray_Click() {
    const bool digital = optIconTray[1]->isChecked();
    chkTransparent->setEnabled(digital);
    chkFontBold->setEnabled(digital);
    state_.tray.TrCif = digital;
    host_.DrawTrayDigits();
}

void frmOptions::chkFontBold_Click() {
    state_.tray.TrBold = chkFontBold->isChecked();
    host_.DrawTrayDigits();
}

void frmOptions::chkTransparent_Click() {
    state_.tray.TrTrans = chkTransparent->isChecked();
    host_.DrawTrayDigits();
}

void frmOptions::picTIconColor_Click(int index) {
    if (index < 0 || index > 3) return;
    ColorBox* box = picTIconColor[index];
    const int32_t c = SelectColor(box->color(), this, dialogs_.CustColors);
    if (c == box->color()) return;
    box->setColor(c);
    state_.tray.TrCol[index] = c;
    host_.DrawTrayDigits();
}

// Runs for ticking and unticking but acts on ticking only. Buttons and keys meet here: finish()
// stores or restores, then the dialog closes with the matching result.
void frmOptions::chkOkCancel_Click(int index) {
    if (index < 0 || index > 1 || !chkOkCancel[index]->isChecked()) return;
    // Untick first, so that the box behaves like a push button; the click this
    // raises finds it unticked and does nothing.
    chkOkCancel[index]->setChecked(false);
    if (finished_) return;
    finish(index);
    QDialog::done(index == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void frmOptions::finish(int index) {
    // Set first, so that a key or a close arriving while the work below runs does not start it
    // again.
    finished_ = true;
    // storeAll() compares the autostart entry with this line, so it has to be fresh by then.
    ComputeRunLine();
    if (index == 1 || state_.FirstRun) {
        storeAll();
    } else {
        // The provider, version and autostart controls have changed nothing yet, so only the live
        // settings are put back.
        state_.tray = TraySnapshot;
        host_.setTemperCor(SavedCor);
    }
    // Runs on both paths and after the values settle, so the stamp and the tray show the final
    // correction and settings.
    host_.ctlTemper_TemperReceive(host_.valTemper(), host_.valTime());
    SavePos(opt::PosOpt.name, *this);
}

void frmOptions::storeAll() {
    // With an empty list the index is -1 and the earlier choice stays.
    const int selected = cmbProv->currentIndex();
    if (selected >= 0) state_.ProvSel = selected;
    // Cleared here, so a later cancel restores instead of storing.
    state_.FirstRun = false;
    host_.setProv(state_.ProvSel);

    SetAutoRun(chkAutoRun->isChecked());

    // The client is told at its next start.
    state_.VerChk = chkVer->isChecked();

    SaveOptBool(opt::VerChk, state_.VerChk);
    SaveOptText(opt::Prov, std::to_string(state_.ProvSel));
    SaveOptBool(opt::TrCif, state_.tray.TrCif);
    SaveOptBool(opt::TrBold, state_.tray.TrBold);
    SaveOptBool(opt::TrTrans, state_.tray.TrTrans);
    for (int i = 0; i < 4; ++i)
        SaveOptText(*opt::TrCol[i], std::to_string(state_.tray.TrCol[i]));
}

// Runs before the focused control sees the key. Once the dialog has finished it declines, and the
// key goes on to the control.
bool frmOptions::Form_KeyDown(int key) {
    int index = -1;
    if (key == Qt::Key_Escape)
        index = 0;
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        index = 1;
    if (index < 0 || finished_) return false;
    // Pressing it: tick the box, whose click does the work.
    chkOkCancel[index]->setChecked(true);
    return true;
}

void frmOptions::Form_MouseDown() {
    platform::DragWindow(this);
}

void frmOptions::fram_MouseDown(int index) {
    if (index >= 0 && index < static_cast<int>(fram.size())) platform::DragWindow(this);
}

void frmOptions::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        Form_MouseDown();
        e->accept();
        return;
    }
    QDialog::mousePressEvent(e);
}

// A left press on a listed frame starts the drag and is consumed; other events, and presses on
// widgets outside the list, go on to the base class.
bool frmOptions::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        const auto it = std::find(fram.begin(), fram.end(), watched);
        if (it != fram.end()) {
            fram_MouseDown(static_cast<int>(it - fram.begin()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmOptions::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    qDrawWinPanel(&p, rect(), palette(), false);
}

// QDialog sends accept(), reject() and a window close through here. finished_ keeps a close after
// a button, or before any loading, from restoring.
void frmOptions::done(int result) {
    // Closed by the window system (or anything else but the two buttons): the
    // live changes are taken back as by "Отмена".
    if (!finished_) finish(0);
    QDialog::done(result);
}

void frmOptions::ComputeRunLine() {
    // AppDir "/opt/app/" and the file "prog" give "/opt/app/prog" before the launcher lookup. A
    // root folder "/" becomes empty and still gives "/prog".
    std::string folder = state_.paths.AppDir;
    // The program folder is kept with a trailing separator.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    runLine_.clear();
    // An installed program is started through its launcher.
    runLine_.push_back(platform::autostartProgramFor(folder + "/" + fileName_));
    runLine_.insert(runLine_.end(), arguments_.begin(), arguments_.end());
}

void frmOptions::SetAutoRun(bool enable) {
    const bool current = IsAutoRun();
    // An entry with a different command counts as not current and is written anew; a matching one
    // is left alone.
    if (enable && !current) platform::writeAutostartEntry(runLine_);
    // Only an entry recognised as this program's own is removed, so one with another command or
    // other arguments stays.
    if (!enable && (current || IsOlderAutoRun())) platform::removeAutostartEntry();
    // Read back, so a write that did not succeed leaves AutoRun false.
    state_.AutoRun = IsAutoRun();
    SaveOptBool(opt::ARun, state_.AutoRun);
}

bool frmOptions::IsAutoRun() const {
    // The line is empty until ComputeRunLine() has run; nothing matches before that.
    if (runLine_.empty()) return false;
    const auto command = platform::readAutostartCommand();
    return command && *command == runLine_;
}

bool frmOptions::IsOlderAutoRun() const {
    if (runLine_.empty()) return false;
    auto command = platform::readAutostartCommand();
    // The same first element means the entry is already in the current form, or differs in its
    // arguments; neither is the older one.
    if (!command || (*command)[0] == runLine_[0]) return false;
    (*command)[0] = platform::autostartProgramFor((*command)[0]);
    return *command == runLine_;
}

} // namespace cv::dialogs
