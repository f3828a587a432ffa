// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/frmSlider.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "dialogs/ModalRunner.h"
#include "dialogs/mOpt.h"
#include "platform/desktop/WindowState.h"
#include "settings/AppSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace cv::dialogs {

namespace {

constexpr int kTransMax = 210;
constexpr int kScaleMin = 25;
constexpr int kScaleMax = 300;
constexpr int kScaleDesign = 100;
// Room a window manager takes beside the caption for its buttons and borders.
constexpr int kCaptionButtons = 96;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The slider position for a stored value: the nearest whole number (halves to
// even), held inside the slider's range. Stored values the slider cannot show
// (a scale of 1000, a transparency of 255 from an edited store) are thereby
// brought to the nearest end when the dialog opens, and a value that is not a
// number at all leaves the slider at its design position.
int sliderValue(double v, int min, int max, int design) {
    if (!std::isfinite(v)) return design;
    v = std::clamp(v, static_cast<double>(min), static_cast<double>(max));
    return static_cast<int>(roundTo(v, 0, Rounding::HalfToEven));
}

// A stored position that no screen could have is not used.
double storedTwips(const OptKey& key, double fallback) {
    const double v = GetOptDouble(key, fallback);
    return std::isfinite(v) && std::fabs(v) <= 1.0e7 ? v : fallback;
}

QScrollBar* slider(int min, int max, int value, QWidget* parent) {
    auto* s = new HScrollBar(parent);
    s->setRange(min, max);
    s->setSingleStep(1);
    s->setPageStep(10);
    s->setValue(value);
    s->setFocusPolicy(Qt::StrongFocus);
    s->setMinimumWidth(150);
    return s;
}

} // namespace

frmSlider::frmSlider(DialogHost& host, ProgramState& state, DialogsState& dialogs, QWidget* owner)
    : QDialog(owner), host_(host), state_(state), dialogs_(dialogs) {
    setObjectName("frmSlider");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(tr("Регулирование: клавиши стрелок, PgUp, PgDn"));
    build();
    installKeyPreview(this, [this](int key) { return Form_KeyDown(key); });
}

frmSlider::~frmSlider() {
    Form_Unload();
}

void frmSlider::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(2);

    framTrans = new QGroupBox(tr("Прозрачность %  (0-%1)").arg(kTransMax * 100 / 255), this);
    auto* trans = new QHBoxLayout(framTrans);
    trans->setContentsMargins(6, 2, 6, 2);
    scrlTrans = slider(0, kTransMax, 0, framTrans);
    lblTrans = new ClickLabel(q("0"), framTrans);
    lblTrans->setToolTip(tr("Клик мыши устанавливает значение по умолчанию"));
    lblTrans->setMinimumWidth(lblTrans->fontMetrics().horizontalAdvance(q("300")) + 4);
    lblTrans->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkTrans = new QCheckBox(tr("Вкл."), framTrans);
    chkTrans->setToolTip(tr("Задействовать прозрачность"));
    trans->addWidget(scrlTrans, 1);
    trans->addWidget(lblTrans);
    trans->addWidget(chkTrans);
    root->addWidget(framTrans);

    framScale = new QGroupBox(tr("Масштаб % (25-300)"), this);
    auto* scale = new QGridLayout(framScale);
    scale->setContentsMargins(6, 2, 6, 2);
    scale->setVerticalSpacing(2);
    const char* const axis[] = {QT_TRANSLATE_NOOP("frmSlider", "Ширина (X)"), QT_TRANSLATE_NOOP("frmSlider", "Высота (Y)")};
    for (int i = 0; i < 2; ++i) {
        lbl[i + 1] = new QLabel(tr(axis[i]), framScale);
        scrlScale[i] = slider(kScaleMin, kScaleMax, kScaleDesign, framScale);
        lblScale[i] = new ClickLabel(q("100"), framScale);
        lblScale[i]->setMinimumWidth(lblScale[i]->fontMetrics().horizontalAdvance(q("300")) + 4);
        lblScale[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        scale->addWidget(lbl[i + 1], i, 0);
        scale->addWidget(scrlScale[i], i, 1);
        scale->addWidget(lblScale[i], i, 2);
    }
    chkScale = new QCheckBox(tr("Вкл."), framScale);
    chkScale->setToolTip(tr("Задействовать масштабирование"));
    chkScaleSinc = new QCheckBox(tr("Ш+В"), framScale);
    chkScaleSinc->setToolTip(tr("Масштабировать синхронно Ширину и Высоту"));
    chkScaleSinc->setChecked(true);
    chkScaleAutoOff = new QCheckBox(tr("Отключать масштаб при смене шаблона"), framScale);
    chkScaleAutoOff->setToolTip(tr("Автоматически отключает масштабирование при смене шаблона"));
    scale->addWidget(chkScale, 0, 3);
    scale->addWidget(chkScaleSinc, 1, 3);
    scale->addWidget(chkScaleAutoOff, 2, 0, 1, 4);
    root->addWidget(framScale);

    // The transparency slider is first in the tab order.
    setTabOrder(scrlTrans, chkTrans);
    setTabOrder(chkTrans, scrlScale[0]);
    setTabOrder(scrlScale[0], scrlScale[1]);
    setTabOrder(scrlScale[1], chkScale);
    setTabOrder(chkScale, chkScaleSinc);
    setTabOrder(chkScaleSinc, chkScaleAutoOff);

    connect(scrlTrans, &QScrollBar::valueChanged, this, [this] { scrlTrans_Change(); });
    for (int i = 0; i < 2; ++i) {
        connect(scrlScale[i], &QScrollBar::valueChanged, this, [this, i] { scrlScale_Change(i); });
        lblScale[i]->onClick = [this, i] { lblScale_Click(i); };
    }
    lblTrans->onClick = [this] { lblTrans_Click(); };
    connect(chkTrans, &QCheckBox::toggled, this, [this] { chkTrans_Click(); });
    connect(chkScale, &QCheckBox::toggled, this, [this] { chkScale_Click(); });
    connect(chkScaleSinc, &QCheckBox::toggled, this, [this] { chkScaleSinc_Click(); });
    connect(chkScaleAutoOff, &QCheckBox::toggled, this, [this] { chkScaleAutoOff_Click(); });

    // Wide enough for the window manager to show the whole caption (in a bold
    // title font, beside its buttons).
    QFont title = font();
    title.setBold(true);
    const int captionWidth = QFontMetrics(title).horizontalAdvance(windowTitle()) + kCaptionButtons;
    setFixedSize(sizeHint().expandedTo(QSize(std::max(292, captionWidth), 111)));
}

void frmSlider::resetToDesign() {
    // Each opening starts from the controls as designed, as a freshly made
    // window would, so that the assignments of Form_Load raise their handlers
    // exactly when a value differs from the design.
    const QSignalBlocker b0(scrlTrans), b1(scrlScale[0]), b2(scrlScale[1]), b3(chkTrans), b4(chkScale),
        b5(chkScaleSinc), b6(chkScaleAutoOff);
    scrlTrans->setValue(0);
    lblTrans->setText(q("0"));
    for (int i = 0; i < 2; ++i) {
        scrlScale[i]->setValue(kScaleDesign);
        lblScale[i]->setText(q("100"));
    }
    chkTrans->setChecked(false);
    chkScale->setChecked(false);
    chkScaleSinc->setChecked(true);
    chkScaleAutoOff->setChecked(false);
}

int frmSlider::ShowModal() {
    Form_Load();
    return runModal(*this);
}

void frmSlider::Form_Load() {
    loaded_ = false;
    unloaded_ = false;
    resetToDesign();

    chkScaleSinc->setChecked(GetOptBool(opt::ScaleSinc, chkScaleSinc->isChecked()));

    scrlScale[0]->setValue(sliderValue(state_.stamp.ScaleX, kScaleMin, kScaleMax, kScaleDesign));
    scrlScale[1]->setValue(sliderValue(state_.stamp.ScaleY, kScaleMin, kScaleMax, kScaleDesign));
    chkScale->setChecked(state_.stamp.ScaleOn);
    chkScaleAutoOff->setChecked(state_.ScaleAutoOff);
    chkTrans->setChecked(state_.TransOn);
    scrlTrans->setValue(sliderValue(state_.Trans, 0, kTransMax, 0));

    loaded_ = true;

    for (ClickLabel* l : lblScale)
        l->setToolTip(lblTrans->toolTip());
    const int percent = static_cast<int>(std::floor(scrlTrans->maximum() / 255.0 * 100.0));
    framTrans->setTitle(tr("Прозрачность %  (0-%1)").arg(percent));

    // The default place, in twips: centred under the stamp, or above it when
    // below would run off the bottom of the screen's available area. The
    // window manager's frame is not known before the dialog is first shown;
    // once it is, the place is worked out again with it (event()).
    const bool stored = !GetOpt(opt::FrmSliderL.name, "").empty() || !GetOpt(opt::FrmSliderT.name, "").empty();
    usesDefaultPlace_ = !stored;
    const QPoint at = defaultPlace();
    const double x = storedTwips(opt::FrmSliderL, at.x() * double(kTwipsPerPixelX)) / kTwipsPerPixelX;
    const double y = storedTwips(opt::FrmSliderT, at.y() * double(kTwipsPerPixelY)) / kTwipsPerPixelY;
    MoveClientTo(*this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    fitOnScreen(*this);
    placeWithFrame_ = true;

    dialogs_.SliderOpen = true;
}

QPoint frmSlider::defaultPlace() const {
    const QRect stamp = host_.stampGeometry();
    const QSize own = frameGeometry().size();
    const double dialogW = static_cast<double>(own.width()) * kTwipsPerPixelX;
    const double dialogH = static_cast<double>(own.height()) * kTwipsPerPixelY;
    const double stampL = static_cast<double>(stamp.x()) * kTwipsPerPixelX;
    const double stampT = static_cast<double>(stamp.y()) * kTwipsPerPixelY;
    const double stampW = static_cast<double>(stamp.width()) * kTwipsPerPixelX;
    const double stampH = static_cast<double>(stamp.height()) * kTwipsPerPixelY;
    QScreen* screen = QGuiApplication::screenAt(stamp.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const double screenBottom = static_cast<double>(area.y() + area.height()) * kTwipsPerPixelY;

    const double left = stampL + (stampW - dialogW) / 2.0;
    double top = stampT + stampH;
    if (top + dialogH > screenBottom) top = stampT - dialogH;
    // The frame's corner, turned into the corner of the dialog's own area.
    const QPoint inset = geometry().topLeft() - frameGeometry().topLeft();
    return QPoint(static_cast<int>(std::lround(left / kTwipsPerPixelX)) + inset.x(),
                  static_cast<int>(std::lround(top / kTwipsPerPixelY)) + inset.y());
}

void frmSlider::Form_Activate() {
    if (activated_) return;
    activated_ = true;
    if (dialogs_.SliderFocus == 0)
        scrlTrans->setFocus(Qt::OtherFocusReason);
    else if (dialogs_.SliderFocus == 1)
        scrlScale[0]->setFocus(Qt::OtherFocusReason);
}

bool frmSlider::Form_KeyDown(int key) {
    if (key != Qt::Key_Escape) return false;
    close();
    return true;
}

void frmSlider::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    placeWithFrame_ = false;
    if (platform::windowPositionsReliable()) {
        const QPoint p = geometry().topLeft();
        SaveOptText(opt::FrmSliderL, formatGeneral(static_cast<float>(p.x() * kTwipsPerPixelX)));
        SaveOptText(opt::FrmSliderT, formatGeneral(static_cast<float>(p.y() * kTwipsPerPixelY)));
    }
    SaveOptBool(opt::ScaleSinc, chkScaleSinc->isChecked());
    SaveOptBool(opt::ScaleAutoOff, chkScaleAutoOff->isChecked());
    SaveOptBool(opt::TransOn, chkTrans->isChecked());
    activated_ = false;
    dialogs_.SliderOpen = false;
}

void frmSlider::scrlTrans_Scroll() {
    const int v = scrlTrans->value();
    lblTrans->setText(QString::number(static_cast<int>(std::floor(v / 255.0 * 100.0))));
    state_.Trans = static_cast<uint8_t>(std::clamp(v, 0, 255));
    if (loaded_) host_.DrawTemper(false);
}

void frmSlider::scrlScale_Scroll(int index) {
    if (index < 0 || index > 1) return;
    const int v = scrlScale[index]->value();
    lblScale[index]->setText(QString::number(v));
    float& mine = index == 0 ? state_.stamp.ScaleX : state_.stamp.ScaleY;
    mine = static_cast<float>(v);
    if (chkScaleSinc->isChecked()) {
        // Moving the other slider raises its own handler, which finds both
        // equal and moves nothing further.
        const int other = 1 - index;
        scrlScale[other]->setValue(sliderValue(mine, kScaleMin, kScaleMax, kScaleDesign));
        lblScale[other]->setText(QString::fromStdString(formatGeneral(mine)));
    }
    lastScale_ = index;
    if (loaded_) host_.DrawTemper(false);
}

void frmSlider::lblTrans_Click() {
    scrlTrans->setValue(0);
}

void frmSlider::lblScale_Click(int index) {
    if (index >= 0 && index <= 1) scrlScale[index]->setValue(kScaleDesign);
}

void frmSlider::chkTrans_Click() {
    state_.TransOn = chkTrans->isChecked();
    if (loaded_) host_.DrawTemper(false);
}

void frmSlider::chkScale_Click() {
    state_.stamp.ScaleOn = chkScale->isChecked();
    if (loaded_) host_.DrawTemper(false);
}

void frmSlider::chkScaleSinc_Click() {
    if (chkScaleSinc->isChecked()) scrlScale_Scroll(lastScale_);
}

void frmSlider::chkScaleAutoOff_Click() {
    state_.ScaleAutoOff = chkScaleAutoOff->isChecked();
}

bool frmSlider::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) placeOnceFramed();
    return QDialog::event(e);
}

void frmSlider::placeOnceFramed() {
    // The first time the window manager's frame is known after the dialog
    // opened, the place is measured again with the frame's real height.
    if (!placeWithFrame_ || !isVisible() || frameGeometry() == geometry()) return;
    placeWithFrame_ = false;
    if (usesDefaultPlace_) {
        const QPoint at = defaultPlace();
        MoveClientTo(*this, at.x(), at.y());
    }
    fitOnScreen(*this);
}

void frmSlider::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    placeOnceFramed();
    // A window system that never activates the window (or activates it before
    // it is shown) still gets the focus rule.
    Form_Activate();
}

void frmSlider::closeEvent(QCloseEvent* e) {
    Form_Unload();
    QDialog::closeEvent(e);
}

void frmSlider::reject() {
    // Every way out (Esc, the close box, the window system) goes through the
    // close event, so that the keys are saved once.
    if (!unloaded_) {
        close();
        return;
    }
    QDialog::reject();
}

} // namespace cv::dialogs
