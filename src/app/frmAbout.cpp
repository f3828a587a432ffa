// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmAbout.h"

#include "base/Version.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

namespace cv::app {

namespace {

// A text box as wide as its whole text in the box's font, with its frame and margins.
void fitText(QLineEdit* box) {
    const QMargins m = box->textMargins();
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(box->text()) + m.left() + m.right() + 16);
}

} // namespace

std::string frmAbout::VersionText(int major, int minor) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Calorvane (version %d.%02d)", major, minor);
    return buf;
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr("О программе..."));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    // A fixed size, as the other dialogs have: tiling compositors float it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* fram = new QGroupBox(this);
    auto* form = new QFormLayout(fram);

    txtVer = new QLineEdit(fram);
    txtVer->setReadOnly(true);
    // The text box starts with the name; loading adds the version once.
    txtVer->setText(QString::fromStdString(VersionText(kVersionMajor, kVersionMinor)));
    fitText(txtVer);
    form->addRow(txtVer);

    auto addLine = [&](const QString& label, const QString& text) {
        auto* txt = new QLineEdit(text, fram);
        txt->setReadOnly(true);
        fitText(txt);
        if (!label.isEmpty())
            form->addRow(new QLabel(label, fram), txt);
        else
            form->addRow(txt);
    };
    addLine(QString(), tr("Калорвейн — настольный термометр. Команда Calorvane"));
    addLine(QStringLiteral("www"), QStringLiteral("calorvane.example"));
    addLine(QStringLiteral("www"), QStringLiteral("calorvane.example/skins"));
    addLine(tr("Mail"), QStringLiteral("calorvane@calorvane.example"));
    layout->addWidget(fram);

    cmdOk = new QPushButton(tr("Ok!"), this);
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(cmdOk, 0, Qt::AlignRight);
}

void frmAbout::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace cv::app
