// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/frmOptTool.h"
#include "opttool/AlertsPage.h"
#include "opttool/ServerPageTexts.h"

#include "base/Cp1251.h"
#include "base/Version.h"
#include "platform/stores/Paths.h"
#include "render/FontFamilies.h"
#include "settings/AppSettings.h"
#include "settings/Endpoints.h"
#include "settings/INI_Class.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::opttool {

namespace {

// The thermometer's CALORVANE_ENDPOINTS, which the tool inherits from it.
std::string environmentEndpoints() {
    const char* e = std::getenv(kEndpointsVariable);
    // An unset variable becomes an empty string, which endpointsInUse() treats as no source at
    // all.
    return e ? e : "";
}

// The configuration of a catalogue's "Selected"; the first entry with the
// stamp's start-up style when the value is missing or broken.
commands::StampConfig selectedOf(const CatalogueChoice& c) {
    const std::string text = INI_Class().ReadINIKey("General", "Selected", c.path, "");
    if (auto parsed = commands::StampConfig::parse(text)) return *parsed;
    // The fields not set here keep the defaults of StampConfig. With an empty catalogue the
    // picture stays at its default as well.
    commands::StampConfig fallback;
    fallback.font = "Arial";
    fallback.size = 32;
    if (!c.entries.empty()) fallback.picture = c.entries.front().File;
    return fallback;
}

std::string pictureCaption(const std::string& value) {
    // "a.png|Blue" gives "Blue", and "a.png" without a bar is its own caption.
    const size_t bar = value.find('|');
    return bar == std::string::npos ? value : value.substr(bar + 1);
}

int32_t bgr(int32_t rgb) {
    // Swaps the outer bytes and keeps the middle one, so 0x112233 becomes 0x332211. The function
    // is its own inverse, which is why pickColour() uses it in both directions; bits above the low
    // 24 are dropped.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Whether files can be made in the folder (or, while it does not exist yet, in
// the nearest folder above it that does).
bool writable(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        const size_t slash = dir.rfind('/');
        // errno is still the one from stat(). Only a missing folder sends the question upwards; a
        // folder that cannot be examined for another reason counts as not writable. The climb
        // stops before the root, so a missing "/name" gives false.
        return errno == ENOENT && slash != std::string::npos && slash > 0 && writable(dir.substr(0, slash));
    }
    return S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

const char* const kAdjustNames[5] = {
    QT_TRANSLATE_NOOP("frmOptTool", "Оттенок, °"),       QT_TRANSLATE_NOOP("frmOptTool", "Насыщенность, %"),
    QT_TRANSLATE_NOOP("frmOptTool", "Яркость цвета, %"), QT_TRANSLATE_NOOP("frmOptTool", "Светлость, %"),
    QT_TRANSLATE_NOOP("frmOptTool", "Прозрачность, %")};
// The five arrays share one index with sldAdjust_ and spnAdjust_: hue, saturation, value,
// brightness, transparency. loadControls(), sendAdjust() and the neutral button rely on the same
// order, so a change to it must be made in each of them. These names follow "sld" and "spn" in the
// widgets' object names.
const char* const kAdjustObjects[5] = {"Hue", "Saturation", "Value", "Brightness", "Transparency"};
const int kAdjustMin[5] = {-180, 0, 0, -100, 0};
const int kAdjustMax[5] = {180, 200, 200, 100, 100};

} // namespace

frmOptTool::frmOptTool(platform::ChannelHandle peer, std::string reading, FolderPaths paths,
                       platform::EventLoop* loop)
    : peer_(peer), reading_(std::move(reading)), paths_(std::move(paths)), channel_(loop),
      previews_(paths_.SkinDir, PreviewRenderer::readingText(reading_, GetOptLeadingWhole(opt::TmprFrmt))) {
    setObjectName("frmOptTool");
    setWindowTitle(tr("Calorvane — вид термометра"));
    INI_Class ini;
    catalogue_ = ChooseCatalogue(ini, paths_);
    {
        // Read from the shipped file whichever catalogue was chosen above, so that
        // cmdReset_Click() has the shipped look at hand without reading anything again.
        CatalogueChoice shipped;
        shipped.path = paths_.IniPath;
        shipped.entries = ReadSkinCatalog(ini, paths_.IniPath);
        shipped_ = selectedOf(shipped);
    }
    // config_ follows the controls from here on, while original_ stays as it was at the start and
    // is what closing without OK sends back.
    original_ = config_ = selectedOf(catalogue_);
    // True when the catalogue on show exists and is not the user's own. The flag goes to
    // KeepUserCatalogue() on OK, and a reset sets it too.
    fresh_ = catalogue_.exists && !catalogue_.perUser;

    // The page builders create the controls that loadControls() fills, so the pages are built
    // before it runs at the end of the constructor.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabs");
    tabs_->addTab(buildGallery(), tr("Вид"));
    tabs_->addTab(buildText(), tr("Текст"));
    tabs_->addTab(buildPicture(), tr("Картинка"));
    tabs_->addTab(buildServer(), tr("Сервер"));
    auto* alerts = new AlertsPage;
    alerts->setObjectName("pageAlerts");
    // The thermometer reads the alert settings again at once.
    alerts->onSaved = [this] {
        const platform::SendResult r = channel_.send(peer_, "N=1");
        if (log) log(std::string("sent N=1") + (r == platform::SendResult::Delivered ? "" : " (not delivered)"));
    };
    tabs_->addTab(alerts, QCoreApplication::translate("AlertsPage", "Оповещения"));

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName("lblStatus");
    lblStatus_->setWordWrap(true);
    // One line of status has room for one message: a damaged catalogue is reported before a folder
    // that cannot be written.
    if (!catalogue_.problem.empty())
        lblStatus_->setText(tr("Ваш каталог вида повреждён, показан поставляемый. «Ввод» запишет новый."));
    else if (!writable(platform::configDir()))
        lblStatus_->setText(tr("Папка настроек закрыта для записи: вид меняется, но выбор не сохранится."));

    auto* cmdReset = new QPushButton(tr("Сбросить"), this);
    cmdReset->setObjectName("cmdReset");
    cmdReset->setToolTip(tr("Вернуть поставляемый каталог и его вид"));
    auto* cmdOk = new QPushButton(tr("Ввод"), this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    auto* cmdCancel = new QPushButton(tr("Отмена"), this);
    cmdCancel->setObjectName("cmdCancel");
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblStatus_, 1);
    buttons->addWidget(cmdReset);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    // Each change starts this timer anew, so dragging a slider redraws the previews once, 60 ms
    // after the last step, instead of at each step. The thermometer still gets the command for
    // each step at once, because changed() sends before it starts the timer.
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(60);
    connect(&previewTimer_, &QTimer::timeout, this, [this] { gallery_->invalidate(); });
    peerTimer_.setInterval(1000);
    connect(&peerTimer_, &QTimer::timeout, this, [this] { peerCheck(); });
    check_.onProgress = [this](bool finished) {
        // The whole table is written again at each report, since a reply may settle a row anywhere
        // in the list. The table owns the items given to setItem() and deletes those they replace.
        tblCheck_->setRowCount(static_cast<int>(check_.results().size()));
        int row = 0;
        for (const auto& r : check_.results()) {
            // The resolved address is added in brackets when it tells something new, as for a host
            // name. An endpoint typed as a dotted address is shown as it is, whether alone or
            // followed by ":" and a port.
            auto* a = new QTableWidgetItem(QString::fromStdString(
                r.endpoint + (r.address.empty() || r.address == r.endpoint ||
                                      r.endpoint.rfind(r.address + ":", 0) == 0
                                  ? ""
                                  : " (" + r.address + ")")));
            tblCheck_->setItem(row, 0, a);
            tblCheck_->setItem(row, 1, new QTableWidgetItem(r.summary));
            if (finished && log) log("checked " + r.endpoint + " " + r.summary.toStdString());
            ++row;
        }
        cmdCheck_->setEnabled(finished);
    };

    // Needs the gallery and the controls of the text and picture pages. It sends nothing, so
    // opening the window leaves the stamp's look alone and dirty_ unset.
    loadControls();
    resize(660, 520);
}

frmOptTool::~frmOptTool() {
    // closeEvent() sets self_ to 0 after closing the receiver, so this covers a window destroyed
    // without having been closed, such as after a failed open().
    if (self_) channel_.closeReceiver(self_);
}

bool frmOptTool::open(std::string* error) {
    // The receiver must exist before the thermometer is told its handle, because an answer may
    // come as soon as the handle is known. Texts travel in code page 1251 and are turned into
    // UTF-8 before onText() sees them.
    self_ = channel_.openReceiver([this](const std::string& bytes) { onText(fromCp1251(bytes)); }, error);
    if (!self_) return false;
    const platform::SendResult r = channel_.send(peer_, "W=" + std::to_string(self_));
    if (r != platform::SendResult::Delivered) {
        if (error) *error = std::string("the thermometer does not answer: ") + platform::sendResultName(r);
        // self_ stays set here, and the destructor closes the receiver.
        return false;
    }
    if (log) log("announced W=" + std::to_string(self_));
    peerTimer_.start();
    return true;
}

void frmOptTool::announce() {
    channel_.send(peer_, "W=" + std::to_string(self_));
}

void frmOptTool::onText(const std::string& text) {
    if (log) log("got " + text);
    if (text == "W=2") {
        // The probe: the answer must be sent before this handler returns.
        announce();
    } else if (text == "W=1") {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    } else if (text == "W=0") {
        // Closing sends texts of its own; not from inside the thermometer's send.
        QTimer::singleShot(0, this, [this] { close(); });
    } else if (text.rfind("F=", 0) == 0) {
        // The name of the font the thermometer reports drawing with. It is kept because
        // showFontNote() is also called from other places, and it is cleared when the user picks
        // another font.
        usedFont_ = text.substr(2);
        showFontNote();
    }
}

void frmOptTool::send(const std::string& command) {
    const platform::SendResult r = channel_.send(peer_, toCp1251(command));
    if (log) log("sent " + command + (r == platform::SendResult::Delivered ? "" : std::string(" (") +
                                                                                        platform::sendResultName(r) + ")"));
    // Set even when the delivery failed, so that Cancel still tries to put the old look back. The
    // "W=" and "N=1" texts bypass this method because they do not alter the look and must not
    // cause a restore.
    dirty_ = true;
}

void frmOptTool::changed(const std::string& command) {
    // Filling the controls sets off their signals; without this check, loadControls() would send
    // the thermometer a command for each control it alters.
    if (loading_) return;
    send(command);
    previewTimer_.start();
}

void frmOptTool::peerCheck() {
    // The thermometer's receiver name leaves the channel folder when it ends.
    const std::string dir = platform::TextChannel::folder();
    struct stat st {};
    // lstat() asks about the entry itself, so a link there counts as present whatever it points
    // to. An unknown channel folder is treated like a vanished thermometer.
    if (dir.empty() || ::lstat((dir + "/" + std::to_string(peer_)).c_str(), &st) != 0) {
        if (log) log("the thermometer is gone");
        // Set before close() so that closeEvent() does not send the old look to a thermometer that
        // has ended.
        finished_ = true;
        close();
    }
}

// --- Pages ---

QWidget* frmOptTool::buildGallery() {
    gallery_ = new GalleryView([this](const std::string& file) {
        // Works on a copy taken at drawing time: the tile gets the current text and adjustments
        // with its own picture, and the user's choice in config_ is untouched. Later changes show
        // up only after the gallery has been invalidated.
        commands::StampConfig c = config_;
        c.picture = file;
        return previews_.draw(c);
    });
    gallery_->setObjectName("gallery");
    std::vector<GalleryView::Folder> folders;
    for (const CatalogueFolder& f : catalogue_.folders) {
        GalleryView::Folder g;
        g.title = QString::fromStdString(f.path);
        for (const std::string& pic : f.pictures) {
            // Without a bar find() gives npos and substr() takes the whole text. The folder, a
            // backslash and this name make the key that must equal config_.picture for the tile to
            // be marked: "Blue" and "a.png|Sky" give "Blue\a.png".
            const std::string file = pic.substr(0, pic.find('|'));
            g.entries.push_back({f.path + "\\" + file, QString::fromStdString(pictureCaption(pic))});
        }
        folders.push_back(std::move(g));
    }
    gallery_->setFolders(std::move(folders));
    gallery_->onChosen = [this](const std::string& file) { chooseSkin(file); };
    return gallery_;
}

QWidget* frmOptTool::buildText() {
    auto* page = new QWidget;
    auto* grid = new QVBoxLayout(page);

    auto* font = new QGroupBox(tr("Шрифт"));
    auto* fl = new QGridLayout(font);
    cmbFont_ = new QComboBox;
    cmbFont_->setObjectName("cmbFont");
    // The family is stored as item data besides the text, because loadControls() may add an entry
    // whose text has a remark after the name. Lookups and commands use the data.
    for (const QString& family : QFontDatabase::families())
        cmbFont_->addItem(family, family);
    spnSize_ = new QDoubleSpinBox;
    spnSize_->setObjectName("spnSize");
    spnSize_->setRange(1, 400);
    spnSize_->setDecimals(1);
    spnSize_->setSuffix(tr(" пикс."));
    chkBold_ = new QCheckBox(tr("Жирный"));
    chkBold_->setObjectName("chkBold");
    chkItalic_ = new QCheckBox(tr("Наклонный"));
    chkItalic_->setObjectName("chkItalic");
    chkUnderline_ = new QCheckBox(tr("Подчёркнутый"));
    chkUnderline_->setObjectName("chkUnderline");
    lblFont_ = new QLabel;
    lblFont_->setObjectName("lblFont");
    lblFont_->setWordWrap(true);
    fl->addWidget(cmbFont_, 0, 0, 1, 2);
    fl->addWidget(spnSize_, 0, 2);
    fl->addWidget(chkBold_, 1, 0);
    fl->addWidget(chkItalic_, 1, 1);
    fl->addWidget(chkUnderline_, 1, 2);
    fl->addWidget(lblFont_, 2, 0, 1, 3);
    grid->addWidget(font);

    auto colourButton = [](const char* name) {
        auto* b = new QPushButton;
        // The object name is more than a label for tests: setColour() finds the field and the
        // command key by it.
        b->setObjectName(name);
        b->setToolTip(tr("Выбрать цвет"));
        b->setFixedWidth(60);
        return b;
    };
    auto* colours = new QGroupBox(tr("Текст"));
    auto* cl = new QGridLayout(colours);
    cmdTextColor_ = colourButton("cmdTextColor");
    chkFill_ = new QCheckBox(tr("Заливка"));
    chkFill_->setObjectName("chkFill");
    spnTextX_ = new QDoubleSpinBox;
    spnTextX_->setObjectName("spnTextX");
    spnTextY_ = new QDoubleSpinBox;
    spnTextY_->setObjectName("spnTextY");
    for (QDoubleSpinBox* s : {spnTextX_, spnTextY_}) {
        s->setRange(-1000, 1000);
        s->setDecimals(1);
    }
    cl->addWidget(new QLabel(tr("Цвет")), 0, 0);
    cl->addWidget(cmdTextColor_, 0, 1);
    cl->addWidget(chkFill_, 0, 2);
    cl->addWidget(new QLabel(tr("Сдвиг вправо")), 1, 0);
    cl->addWidget(spnTextX_, 1, 1);
    cl->addWidget(new QLabel(tr("вверх")), 1, 2);
    cl->addWidget(spnTextY_, 1, 3);
    grid->addWidget(colours);

    auto* line = new QGroupBox(tr("Контур"));
    auto* ll = new QGridLayout(line);
    chkLine_ = new QCheckBox(tr("Рисовать"));
    chkLine_->setObjectName("chkLine");
    cmdLineColor_ = colourButton("cmdLineColor");
    spnLineWidth_ = new QSpinBox;
    spnLineWidth_->setObjectName("spnLineWidth");
    spnLineWidth_->setRange(0, 30);
    chkBehind_ = new QCheckBox(tr("Под заливкой"));
    chkBehind_->setObjectName("chkBehind");
    ll->addWidget(chkLine_, 0, 0);
    ll->addWidget(cmdLineColor_, 0, 1);
    ll->addWidget(new QLabel(tr("Толщина")), 0, 2);
    ll->addWidget(spnLineWidth_, 0, 3);
    ll->addWidget(chkBehind_, 0, 4);
    grid->addWidget(line);

    auto* shadow = new QGroupBox(tr("Тень"));
    auto* sl = new QGridLayout(shadow);
    chkShadow_ = new QCheckBox(tr("Рисовать"));
    chkShadow_->setObjectName("chkShadow");
    cmdShadowColor_ = colourButton("cmdShadowColor");
    spnShadowX_ = new QDoubleSpinBox;
    spnShadowX_->setObjectName("spnShadowX");
    spnShadowY_ = new QDoubleSpinBox;
    spnShadowY_->setObjectName("spnShadowY");
    for (QDoubleSpinBox* s : {spnShadowX_, spnShadowY_}) {
        s->setRange(-100, 100);
        s->setDecimals(1);
    }
    spnShadowAlpha_ = new QSpinBox;
    spnShadowAlpha_->setObjectName("spnShadowAlpha");
    spnShadowAlpha_->setRange(0, 255);
    sl->addWidget(chkShadow_, 0, 0);
    sl->addWidget(cmdShadowColor_, 0, 1);
    sl->addWidget(new QLabel(tr("Непрозрачность (0–255)")), 0, 2);
    sl->addWidget(spnShadowAlpha_, 0, 3);
    sl->addWidget(new QLabel(tr("Сдвиг вправо")), 1, 0);
    sl->addWidget(spnShadowX_, 1, 1);
    sl->addWidget(new QLabel(tr("вверх")), 1, 2);
    sl->addWidget(spnShadowY_, 1, 3);
    grid->addWidget(shadow);
    grid->addStretch(1);

    // While loadControls puts a configuration into the controls, their
    // signals change nothing: the configuration is what it puts there, not
    // what a control makes of it on the way (the font list moving onto its
    // first family as the stand-in entry is taken out, a spin box rounding).
    connect(cmbFont_, &QComboBox::currentIndexChanged, this, [this] {
        if (loading_) return;
        config_.font = cmbFont_->currentData().toString().toStdString();
        // The last report was about the former font. It is cleared before the command goes out, so
        // that a report caused by this command is not wiped afterwards.
        usedFont_.clear();
        showFontNote();
        changed("F=" + config_.font);
    });
    connect(spnSize_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (loading_) return;
        config_.size = v;
        changed("S=" + commands::leadingField(v));
    });
    auto style = [this] {
        if (loading_) return;
        // Bold is 1, italic 2 and underline 4, so bold with underline sends "f=5". loadControls()
        // takes the number apart with the same bits.
        config_.style = (chkBold_->isChecked() ? 1 : 0) | (chkItalic_->isChecked() ? 2 : 0) |
                        (chkUnderline_->isChecked() ? 4 : 0);
        changed("f=" + std::to_string(config_.style));
    };
    for (QCheckBox* c : {chkBold_, chkItalic_, chkUnderline_})
        connect(c, &QCheckBox::toggled, this, style);
    // The reference is to a member of config_, which lives as long as the window, so the inner
    // lambda may keep it. Assigning a whole configuration to config_, as a reset does, leaves
    // these references valid. The key must be a string literal, since just its pointer is kept.
    auto boolean = [this](QCheckBox* c, bool& field, const char* key) {
        connect(c, &QCheckBox::toggled, this, [this, &field, key](bool on) {
            if (loading_) return;
            field = on;
            changed(std::string(key) + (on ? "True" : "False"));
        });
    };
    boolean(chkFill_, config_.textFill, "T=");
    // The keys differ by case: "O=" turns the outline on and "o=" the shadow. In the same way "X="
    // and "Y=" move the text while "x=" and "y=" move the shadow.
    boolean(chkLine_, config_.lineOn, "O=");
    boolean(chkBehind_, config_.lineBehind, "d=");
    boolean(chkShadow_, config_.shadowOn, "o=");
    auto decimal = [this](QDoubleSpinBox* s, double& field, const char* key) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, &field, key](double v) {
            if (loading_) return;
            field = v;
            changed(std::string(key) + commands::decimalField(v));
        });
    };
    decimal(spnTextX_, config_.textX, "X=");
    decimal(spnTextY_, config_.textY, "Y=");
    decimal(spnShadowX_, config_.shadowX, "x=");
    decimal(spnShadowY_, config_.shadowY, "y=");
    connect(spnLineWidth_, &QSpinBox::valueChanged, this, [this](int v) {
        if (loading_) return;
        config_.lineWidth = v;
        changed("w=" + std::to_string(v));
    });
    connect(spnShadowAlpha_, &QSpinBox::valueChanged, this, [this](int v) {
        if (loading_) return;
        config_.shadowAlpha = v;
        changed("t=" + std::to_string(v));
    });
    connect(cmdTextColor_, &QPushButton::clicked, this, [this] { pickColour(cmdTextColor_, config_.textColor); });
    connect(cmdLineColor_, &QPushButton::clicked, this, [this] { pickColour(cmdLineColor_, config_.lineColor); });
    connect(cmdShadowColor_, &QPushButton::clicked, this,
            [this] { pickColour(cmdShadowColor_, config_.shadowColor); });
    return page;
}

QWidget* frmOptTool::buildPicture() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    for (int i = 0; i < 5; ++i) {
        sldAdjust_[i] = new QSlider(Qt::Horizontal);
        sldAdjust_[i]->setObjectName(QStringLiteral("sld") + kAdjustObjects[i]);
        spnAdjust_[i] = new QSpinBox;
        spnAdjust_[i]->setObjectName(QStringLiteral("spn") + kAdjustObjects[i]);
        sldAdjust_[i]->setRange(kAdjustMin[i], kAdjustMax[i]);
        spnAdjust_[i]->setRange(kAdjustMin[i], kAdjustMax[i]);
        grid->addWidget(new QLabel(tr(kAdjustNames[i])), i, 0);
        grid->addWidget(sldAdjust_[i], i, 1);
        grid->addWidget(spnAdjust_[i], i, 2);
        // Slider and box drive each other without a loop, because setValue() with the value
        // already held emits no signal. sendAdjust() hangs on the box alone, so moving either
        // control by one step sends one command.
        connect(sldAdjust_[i], &QSlider::valueChanged, spnAdjust_[i], &QSpinBox::setValue);
        connect(spnAdjust_[i], &QSpinBox::valueChanged, sldAdjust_[i], &QSlider::setValue);
        connect(spnAdjust_[i], &QSpinBox::valueChanged, this, [this] { sendAdjust(); });
    }
    auto* neutral = new QPushButton(tr("Как в картинке"));
    neutral->setObjectName("cmdNeutral");
    connect(neutral, &QPushButton::clicked, this, [this] {
        // Hue, saturation, value, brightness and transparency in the order of the boxes. Boxes
        // that already hold their value emit nothing; each of the others sends its own command, so
        // up to five go out.
        const int values[5] = {0, 100, 100, 0, 0};
        for (int i = 0; i < 5; ++i)
            spnAdjust_[i]->setValue(values[i]);
    });
    grid->addWidget(neutral, 5, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* frmOptTool::buildServer() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* intro = new QLabel(tr("Адреса сервера температуры провайдера «Интернет»: до четырёх адресов IPv4 или "
                                "имён узлов через запятую, каждый можно с портом («:25602»; без него 25002). "
                                "Пусто — встроенный список (%1). Действуют со следующего запуска термометра; "
                                "переменная окружения CALORVANE_ENDPOINTS важнее. Выбор провайдера — в «Настройках» "
                                "термометра.")
                                 .arg(QString::fromUtf8(kInternetEndpoints)));
    intro->setWordWrap(true);
    txtEndpoints_ = new QLineEdit;
    txtEndpoints_->setObjectName("txtEndpoints");
    // Shows what an empty field stands for: with no addresses typed, checkServers() asks this same
    // built-in list.
    txtEndpoints_->setPlaceholderText(QString::fromUtf8(kInternetEndpoints));
    txtEndpoints_->setText(QString::fromStdString(StoredEndpoints()));
    lblEndpoints_ = new QLabel;
    lblEndpoints_->setObjectName("lblEndpoints");
    lblEndpoints_->setWordWrap(true);
    // What the thermometer asks now, and whether the environment decides it.
    auto* inUse = new QLabel(endpointsInUse(environmentEndpoints()));
    inUse->setObjectName("lblEndpointsInUse");
    inUse->setWordWrap(true);
    auto* save = new QPushButton(tr("Сохранить адреса"));
    save->setObjectName("cmdSaveEndpoints");
    cmdCheck_ = new QPushButton(tr("Проверить"));
    cmdCheck_->setObjectName("cmdCheck");
    cmdCheck_->setToolTip(tr("Послать каждому адресу один запрос температуры"));
    tblCheck_ = new QTableWidget(0, 2);
    tblCheck_->setObjectName("tblCheck");
    tblCheck_->setHorizontalHeaderLabels({tr("Адрес"), tr("Ответ")});
    tblCheck_->horizontalHeader()->setStretchLastSection(true);
    tblCheck_->verticalHeader()->hide();
    tblCheck_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* row = new QHBoxLayout;
    row->addWidget(txtEndpoints_, 1);
    row->addWidget(save);
    row->addWidget(cmdCheck_);
    v->addWidget(intro);
    v->addWidget(inUse);
    v->addLayout(row);
    v->addWidget(lblEndpoints_);
    v->addWidget(tblCheck_, 1);
    connect(save, &QPushButton::clicked, this, [this] { saveEndpoints(); });
    connect(cmdCheck_, &QPushButton::clicked, this, [this] { checkServers(); });
    // Enter in the address field saves the addresses.
    connect(txtEndpoints_, &QLineEdit::returnPressed, this, [this] { saveEndpoints(); });
    return page;
}

void frmOptTool::loadControls() {
    loading_ = true;
    // A family that is not installed under its own name gets an entry of its
    // own, saying what draws it instead (fontconfig's stand-in, or Arial).
    constexpr int kExtraRole = Qt::UserRole + 1;
    // Removes the additional entries of earlier calls, so they do not pile up. Counting down
    // matters: removing an item shifts the ones after it, and an upward loop would skip the next
    // one.
    for (int i = cmbFont_->count() - 1; i >= 0; --i)
        if (cmbFont_->itemData(i, kExtraRole).toBool()) cmbFont_->removeItem(i);
    const QString family = QString::fromStdString(config_.font);
    int fontIndex = cmbFont_->findData(family);
    if (fontIndex < 0) {
        const std::optional<QString> standIn = render::resolveFontFamily(family);
        // The remark goes into the text alone; the data is the configured name, so choosing this
        // entry later sends the name itself and not the substitute.
        cmbFont_->insertItem(0, family + (standIn ? tr(" (рисуется как %1)").arg(*standIn) : tr(" (не установлен)")),
                             family);
        cmbFont_->setItemData(0, true, kExtraRole);
        fontIndex = 0;
    }
    cmbFont_->setCurrentIndex(fontIndex);
    spnSize_->setValue(config_.size);
    chkBold_->setChecked(config_.style & 1);
    chkItalic_->setChecked(config_.style & 2);
    chkUnderline_->setChecked(config_.style & 4);
    chkFill_->setChecked(config_.textFill);
    spnTextX_->setValue(config_.textX);
    spnTextY_->setValue(config_.textY);
    chkLine_->setChecked(config_.lineOn);
    spnLineWidth_->setValue(config_.lineWidth);
    chkBehind_->setChecked(config_.lineBehind);
    chkShadow_->setChecked(config_.shadowOn);
    spnShadowX_->setValue(config_.shadowX);
    spnShadowY_->setValue(config_.shadowY);
    spnShadowAlpha_->setValue(config_.shadowAlpha);
    paintColourButton(cmdTextColor_, config_.textColor);
    paintColourButton(cmdLineColor_, config_.lineColor);
    paintColourButton(cmdShadowColor_, config_.shadowColor);
    const double adjust[5] = {config_.hue, config_.saturation, config_.value, config_.brightness,
                              config_.transparency};
    for (int i = 0; i < 5; ++i)
        spnAdjust_[i]->setValue(static_cast<int>(std::lround(adjust[i])));
    gallery_->setCurrent(config_.picture);
    loading_ = false;
    showFontNote();
    // Done directly and not through previewTimer_, because changed() returns early while loading
    // and would not have started it.
    gallery_->invalidate();
}

void frmOptTool::showFontNote() {
    const QString name = QString::fromStdString(config_.font);
    // The thermometer's own report goes before the local lookup, since it tells what was really
    // drawn. Without a report naming another font, the lookup decides whether a warning is shown.
    if (!usedFont_.empty() && usedFont_ != config_.font)
        lblFont_->setText(tr("Шрифта «%1» нет: термометр рисует шрифтом «%2».").arg(name, QString::fromStdString(usedFont_)));
    else if (!render::resolveFontFamily(name))
        lblFont_->setText(tr("Шрифт «%1» не установлен: термометр нарисует текст шрифтом Arial.").arg(name));
    else
        lblFont_->clear();
}

void frmOptTool::paintColourButton(QPushButton* b, int32_t rgb) {
    QPixmap swatch(36, 14);
    swatch.fill(QColor::fromRgb(static_cast<QRgb>(rgb) | 0xFF000000u));
    b->setIcon(QIcon(swatch));
    b->setIconSize(swatch.size());
}

void frmOptTool::pickColour(QPushButton* b, int32_t current) {
    // The chooser speaks 0xBBGGRR, the stamp 0xRRGGBB.
    const std::optional<int32_t> chosen = platform::chooseColor(bgr(current & 0xFFFFFF), this, custom_);
    // A dismissed chooser returns nothing, so the colour stays and no command is sent.
    if (chosen) setColour(b->objectName(), bgr(*chosen));
}

bool frmOptTool::setColour(const QString& button, int32_t rgb) {
    struct Target {
        QPushButton* button;
        int32_t* field;
        const char* key;
    };
    // Ties each button to its field and command key in one place. The colour is sent as a decimal
    // number: pure red, 0xFF0000, as the text colour becomes "C=16711680". A name that matches no
    // button changes nothing and returns false.
    for (const Target& t : {Target{cmdTextColor_, &config_.textColor, "C="},
                            Target{cmdLineColor_, &config_.lineColor, "q="},
                            Target{cmdShadowColor_, &config_.shadowColor, "c="}}) {
        if (t.button->objectName() != button) continue;
        *t.field = rgb;
        paintColourButton(t.button, rgb);
        changed(t.key + std::to_string(rgb));
        return true;
    }
    return false;
}

void frmOptTool::chooseSkin(const std::string& file) {
    config_.picture = file;
    gallery_->setCurrent(file);
    // Uses send() and not changed(): each tile is drawn with its own picture, so choosing another
    // one leaves the previews valid and they need not be drawn again.
    send(config_.commandP());
}

void frmOptTool::sendAdjust() {
    if (loading_) return;
    // All five values are taken from the boxes and go out in one command, whichever of them moved.
    // Thus a fraction loaded from the catalogue is replaced by its rounded value once any one of
    // the boxes changes.
    config_.hue = spnAdjust_[0]->value();
    config_.saturation = spnAdjust_[1]->value();
    config_.value = spnAdjust_[2]->value();
    config_.brightness = spnAdjust_[3]->value();
    config_.transparency = spnAdjust_[4]->value();
    changed(config_.commandAdjust());
}

// --- Server page ---

std::string frmOptTool::requestTag() const {
    std::string code = "????";
    for (const SkinEntry& e : catalogue_.entries)
        if (e.File == config_.picture) {
            code = e.Code;
            break;
        }
    return "CvA_" + std::to_string(kVersionMajor) + std::to_string(kVersionMinor) + "_" + code;
}

void frmOptTool::saveEndpoints() {
    const EndpointList list = parseEndpoints(txtEndpoints_->text().toStdString());
    if (!list.ok()) {
        lblEndpoints_->setText(endpointsProblem(list) + tr(". Ничего не сохранено."));
    } else if (!SaveEndpoints(list)) {
        lblEndpoints_->setText(tr("Не удалось записать настройки: адреса не сохранены."));
    } else {
        // The field is rewritten in the form that was stored, so the user sees how the text was
        // understood. An empty list passes as well and means the built-in addresses.
        txtEndpoints_->setText(QString::fromStdString(list.joined()));
        QString saved = list.items.empty() ? tr("Сохранено: встроенный список.")
                                           : tr("Сохранено. Действует со следующего запуска термометра.");
        // The same condition under which endpointsInUse() prefers the variable: it parses without
        // a fault and names at least one endpoint. A broken or empty variable does not hold back
        // the saved addresses, so no remark is made.
        if (parseEndpoints(environmentEndpoints()).ok() && !parseEndpoints(environmentEndpoints()).items.empty())
            saved += QLatin1Char(' ') +
                     QCoreApplication::translate("ServerPage", "Пока задана переменная окружения CALORVANE_ENDPOINTS, "
                                                               "термометр спрашивает её адреса.");
        lblEndpoints_->setText(saved);
    }
    if (log) log("endpoints " + lblEndpoints_->text().toStdString());
}

void frmOptTool::checkServers() {
    // Checks the text as typed, saved or not, so addresses can be tried out before they are
    // stored.
    EndpointList list = parseEndpoints(txtEndpoints_->text().toStdString());
    if (!list.ok()) {
        lblEndpoints_->setText(endpointsProblem(list) + tr(". Проверять нечего."));
        if (log) log("endpoints " + lblEndpoints_->text().toStdString());
        return;
    }
    if (list.items.empty()) list = parseEndpoints(kInternetEndpoints);
    lblEndpoints_->clear();
    // Must come before start(): if no socket can be opened, the check ends inside that call and
    // onProgress enables the button again. In the other order the button would then stay disabled.
    cmdCheck_->setEnabled(false);
    check_.start(list.items, requestTag());
}

// --- OK, Cancel, Reset, closing ---

void frmOptTool::cmdReset_Click() {
    config_ = shipped_;
    fresh_ = true;
    // Filling the controls sends nothing, so the shipped look goes out afterwards as one full "A="
    // command. The user's catalogue is left as it is until OK, and since send() sets dirty_,
    // Cancel still brings back the look from before.
    loadControls();
    send(config_.commandA());
    lblStatus_->setText(tr("Поставляемый вид. «Ввод» заменит ваш каталог поставляемым."));
}

void frmOptTool::cmdOk_Click() {
    std::string error;
    if (!KeepUserCatalogue(INI_Class(), paths_, config_.selected(), fresh_, &error)) {
        // The window stays: the user reads why, and "Отмена" or the window's
        // close still put the look of before back.
        if (log) log("not kept: " + error);
        lblStatus_->setText(tr("Выбор не сохранён (%1): термометр покажет этот вид только до перезапуска.")
                                .arg(QString::fromStdString(error)));
        return;
    }
    if (log) log("kept " + config_.selected());
    finish(true);
}

void frmOptTool::cmdCancel_Click() {
    finish(false);
}

void frmOptTool::finish(bool keep) {
    // A second OK or Cancel has no effect once the window is on its way out.
    if (finished_) return;
    finished_ = true;
    // The old look is sent before close(), which says goodbye with "W=0" and gives up the
    // receiver. Since finished_ is already set, closeEvent() does not send it a second time. When
    // nothing was sent during the session there is nothing to undo.
    if (!keep && dirty_) send(original_.commandA());
    close();
}

void frmOptTool::refreshFormat() {
    std::string text = PreviewRenderer::readingText(reading_, GetOptLeadingWhole(opt::TmprFrmt));
    // Runs each time the window becomes active, so an unchanged text must not throw the previews
    // away; otherwise each switch of windows would draw the visible tiles anew.
    if (text == previews_.reading()) return;
    previews_.setReading(std::move(text));
    gallery_->invalidate();
}

void frmOptTool::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Escape with a modifier key goes on to the base class and does not cancel.
        cmdCancel_Click();
    } else if (enter && qobject_cast<QAbstractSpinBox*>(focusWidget())) {
        // The number box has taken the typed value before it passes Enter on.
        cmdOk_Click();
    } else {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void frmOptTool::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The event comes both when the window gains and when it loses activation; only the gain
    // matters. The number format may have been changed in the thermometer's settings while another
    // window was in front.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) refreshFormat();
}

void frmOptTool::closeEvent(QCloseEvent* e) {
    // Closing the window is "Отмена".
    if (!finished_) {
        finished_ = true;
        if (dirty_) send(original_.commandA());
    }
    // The window can receive a close event more than once; self_ makes sure that the goodbye is
    // sent and the receiver closed a single time. The goodbye comes after the restored look, so
    // the thermometer gets that while the tool is still announced.
    if (self_) {
        channel_.send(peer_, "W=0");
        channel_.closeReceiver(self_);
        self_ = 0;
        if (log) log("closed");
    }
    peerTimer_.stop();
    e->accept();
    // Put off to the event loop so that the handler, which may quit the application, runs after
    // this close event has been dealt with. The timer is bound to this window and does not fire
    // once the window has been destroyed.
    if (onClosed) QTimer::singleShot(0, this, [this] { onClosed(); });
}

} // namespace cv::opttool
