// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/StampConfig.h"
#include "opttool/GalleryView.h"
#include "opttool/PreviewRenderer.h"
#include "opttool/ServerCheck.h"
#include "platform/desktop/ColorDialog.h"
#include "platform/processes/TextChannel.h"
#include "settings/ProgramState.h"
#include "settings/UserCatalogue.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace cv::opttool {

// The options tool's window: the stamp's look, chosen live. Its pages are
// "Вид" (the skins gallery), "Текст" (font, colours, outline, shadow, place),
// "Картинка" (the picture's colour adjustment) and "Сервер" (the first
// provider's endpoints and a check of them). Every change is sent to the stamp
// at once as its stamp command; "Ввод" (or Enter in a number box) keeps the
// configuration in the per-user catalogue, "Отмена" (Esc, closing the window)
// sends the configuration of before as one "A=" command, "Сбросить" puts the
// shipped catalogue's configuration into the controls and onto the stamp.
//
// The link: the tool opens a receiver on the local text channel, announces it
// to the thermometer's `txtMsg` with "W=<handle>", answers "W=2" with the same
// announcement before its handler returns, comes to the front on "W=1", closes
// on "W=0", shows the family the stamp really draws with on "F=", and
// withdraws with "W=0" when it closes. It closes by itself when the
// thermometer is gone. User-interface thread only.
class frmOptTool : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(frmOptTool)

public:
    // `peer` is the thermometer's txtMsg handle, `reading` the reading of the
    // command line (format 6), `paths` the folder paths of the program folder.
    frmOptTool(platform::ChannelHandle peer, std::string reading, FolderPaths paths, platform::EventLoop* loop);
    ~frmOptTool() override;

    // Opens the receiver and announces it. False, with a reason, when the
    // channel or the thermometer is not there.
    bool open(std::string* error);

    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdReset_Click();
    // As the colour chooser would set a colour (0xRRGGBB) on one of the
    // colour buttons, named by its object name.
    bool setColour(const QString& button, int32_t rgb);

    const commands::StampConfig& config() const { return config_; }
    GalleryView* gallery() const { return gallery_; }
    QTabWidget* tabs() const { return tabs_; }
    // A line for the test log: what arrived and what was sent.
    std::function<void(const std::string& line)> log;
    // Called once the window has closed and withdrawn.
    std::function<void()> onClosed;

    // The previews show the reading in the stamp's format, read again from
    // the settings whenever the window becomes active (the user may have
    // chosen another one in the stamp's menu meanwhile).
    void refreshFormat();

protected:
    void closeEvent(QCloseEvent* e) override;
    // Esc is "Отмена"; Enter in a number box is "Ввод".
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QWidget* buildGallery();
    QWidget* buildText();
    QWidget* buildPicture();
    QWidget* buildServer();
    void loadControls();
    void onText(const std::string& text);
    void announce();
    void send(const std::string& command);
    void changed(const std::string& command); // send, and redraw the previews soon
    void chooseSkin(const std::string& file);
    void sendAdjust();
    void showFontNote();
    void checkServers();
    void saveEndpoints();
    std::string requestTag() const;
    void paintColourButton(QPushButton* b, int32_t rgb);
    void pickColour(QPushButton* b, int32_t current);
    void finish(bool keep);
    void peerCheck();

    platform::ChannelHandle peer_;
    std::string reading_;
    FolderPaths paths_;
    platform::TextChannel channel_;
    platform::ChannelHandle self_ = 0;
    CatalogueChoice catalogue_;
    commands::StampConfig config_;
    commands::StampConfig original_;
    commands::StampConfig shipped_;
    bool dirty_ = false;
    bool fresh_ = false;   // the per-user catalogue is made anew on "Ввод" (reset, or damaged)
    bool finished_ = false;
    bool loading_ = false;
    std::string usedFont_; // what "F=" said the stamp draws with
    platform::CustomColors custom_{};

    PreviewRenderer previews_;
    QTimer previewTimer_;
    QTimer peerTimer_;
    ServerCheck check_;

    QTabWidget* tabs_ = nullptr;
    GalleryView* gallery_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QLabel* lblFont_ = nullptr;
    QComboBox* cmbFont_ = nullptr;
    QDoubleSpinBox* spnSize_ = nullptr;
    QCheckBox *chkBold_ = nullptr, *chkItalic_ = nullptr, *chkUnderline_ = nullptr, *chkFill_ = nullptr;
    QPushButton *cmdTextColor_ = nullptr, *cmdLineColor_ = nullptr, *cmdShadowColor_ = nullptr;
    QCheckBox *chkLine_ = nullptr, *chkBehind_ = nullptr, *chkShadow_ = nullptr;
    QSpinBox *spnLineWidth_ = nullptr, *spnShadowAlpha_ = nullptr;
    QDoubleSpinBox *spnShadowX_ = nullptr, *spnShadowY_ = nullptr, *spnTextX_ = nullptr, *spnTextY_ = nullptr;
    QSpinBox* spnAdjust_[5] = {};
    QSlider* sldAdjust_[5] = {};
    QLineEdit* txtEndpoints_ = nullptr;
    QLabel* lblEndpoints_ = nullptr;
    QTableWidget* tblCheck_ = nullptr;
    QPushButton* cmdCheck_ = nullptr;
};

} // namespace cv::opttool
