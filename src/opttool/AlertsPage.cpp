// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/AlertsPage.h"

#include "history/Alerts.h"
#include "platform/stores/SettingsStore.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cv::opttool {

namespace {

// A missing setting shows as an empty field, which save() in turn treats as an alert turned off.
QString stored(const char* key) {
    return QString::fromStdString(platform::settingsRead("Calorvane", "Options", key).value_or(""));
}

} // namespace

AlertsPage::AlertsPage(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Термометр пришлёт уведомление, когда температура дойдёт до порога "
                                "(снова — после возврата на 0,5 °C) и когда показаний долго нет. "
                                "Пустое поле — без оповещения."));
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto* form = new QFormLayout;
    txtLow_ = new QLineEdit(stored(history::kAlertLowKey));
    txtLow_->setObjectName("txtAlertLow");
    txtHigh_ = new QLineEdit(stored(history::kAlertHighKey));
    txtHigh_->setObjectName("txtAlertHigh");
    txtSilent_ = new QLineEdit(stored(history::kAlertSilentKey));
    txtSilent_->setObjectName("txtAlertSilent");
    form->addRow(tr("Нижний порог, °C:"), txtLow_);
    form->addRow(tr("Верхний порог, °C:"), txtHigh_);
    form->addRow(tr("Нет показаний, мин.:"), txtSilent_);
    // The edits and labels are created without a parent; joining the page's layout makes them its
    // children, so the page deletes them.
    v->addLayout(form);
    auto* cmdSave = new QPushButton(tr("Сохранить"));
    cmdSave->setObjectName("cmdSaveAlerts");
    v->addWidget(cmdSave, 0, Qt::AlignLeft);
    lblAlerts_ = new QLabel;
    lblAlerts_->setObjectName("lblAlerts");
    lblAlerts_->setWordWrap(true);
    v->addWidget(lblAlerts_);
    v->addStretch(1);
    // The result of save() is not needed here, since it reports the outcome in lblAlerts_.
    connect(cmdSave, &QPushButton::clicked, this, [this] { save(); });
}

// Works in two passes: every field is checked before the first one is written, so a wrong entry
// leaves the stored settings as they were.
bool AlertsPage::save() {
    struct Field {
        QLineEdit* edit;
        const char* key;
        bool minutes;
        const char* wrong;
    };
    // QT_TRANSLATE_NOOP only marks the texts for the translation tools; tr(f.wrong) translates
    // them when shown. Its context must stay the class name, or tr would not find them.
    const Field fields[] = {
        {txtLow_, history::kAlertLowKey, false, QT_TRANSLATE_NOOP("AlertsPage", "Нижний порог — не температура от -100 до 100 °C.")},
        {txtHigh_, history::kAlertHighKey, false, QT_TRANSLATE_NOOP("AlertsPage", "Верхний порог — не температура от -100 до 100 °C.")},
        {txtSilent_, history::kAlertSilentKey, true, QT_TRANSLATE_NOOP("AlertsPage", "Время без показаний — не число минут от 1 до 10080.")},
    };
    for (const Field& f : fields) {
        const std::string text = f.edit->text().trimmed().toStdString();
        // An empty field is valid, and `minutes` picks the parser for the rest.
        const bool ok = text.empty() || (f.minutes ? history::parseSilentMinutes(text).has_value()
                                                   : history::parseThreshold(text).has_value());
        if (!ok) {
            lblAlerts_->setText(tr(f.wrong) + QLatin1Char(' ') + tr("Ничего не сохранено."));
            f.edit->setFocus();
            return false;
        }
    }
    const auto low = history::parseThreshold(txtLow_->text().toStdString());
    const auto high = history::parseThreshold(txtHigh_->text().toStdString());
    // The order matters only when both marks are given. Equal marks are refused too: 20 and 20
    // fails, 19.5 and 20 passes.
    if (low && high && *low >= *high) {
        lblAlerts_->setText(tr("Нижний порог должен быть ниже верхнего.") + QLatin1Char(' ') +
                            tr("Ничего не сохранено."));
        return false;
    }
    bool written = true;
    for (const Field& f : fields) {
        // An empty field deletes its key instead of storing an empty text. The write stands to the
        // left of &&, so the remaining fields are still attempted after one fails, and a single
        // failure keeps `written` false.
        const std::string text = f.edit->text().trimmed().toStdString();
        if (text.empty())
            platform::settingsDelete("Calorvane", "Options", f.key);
        else
            written = platform::settingsWrite("Calorvane", "Options", f.key, text) && written;
    }
    if (!written) {
        lblAlerts_->setText(tr("Не удалось записать настройки: оповещения не сохранены."));
        return false;
    }
    lblAlerts_->setText(tr("Сохранено."));
    // Runs after all the writes have succeeded, so a listener that reads the settings again finds
    // the new values. It may be unset.
    if (onSaved) onSaved();
    return true;
}

} // namespace cv::opttool
