// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/OptionsLink.h"

#include "base/Cp1251.h"
#include "base/Texts.h"
#include "platform/stores/Files.h"
#include "platform/desktop/MessageBox.h"
#include "platform/processes/Process.h"

namespace cv::commands {

namespace {

constexpr const char* kErrorTitle = CV_TRANSLATE_NOOP("OptionsLink", "Ошибка...");

void showError(const std::string& text) {
    platform::showMessageBox({text, translate("OptionsLink", kErrorTitle), platform::MsgIcon::Critical, platform::MsgButtons::Ok});
}

} // namespace

OptionsLink::OptionsLink(StampCommands& commands, StampHost& host, std::string appDir,
                         platform::EventLoop* loop, platform::TextChannelOptions options)
    : commands_(commands), host_(host), appDir_(std::move(appDir)), channel_(loop, options) {
    openTxtMsg();
}

OptionsLink::~OptionsLink() = default;

void OptionsLink::openTxtMsg() {
    txtMsg_ = channel_.openReceiver(
        [this](const std::string& bytes) {
            // A set-text message carries a C string: it ends at the first zero.
            std::string text = bytes.substr(0, bytes.find('\0'));
            commands_.setText(fromCp1251(text));
        },
        &channelError_);
}

void OptionsLink::RunOptDll() {
    const std::string path = appDir_ + kToolFile;
    if (!platform::fileExists(path)) {
        showError(
            textArg(translate("OptionsLink", "Не найден модуль: \r\n%1"), {platform::nativePath(path)}));
        return;
    }
    // The channel folder may have been repaired since start-up.
    if (txtMsg_ == 0) openTxtMsg();
    if (txtMsg_ == 0) {
        showError(textArg(translate("OptionsLink", "Нет канала связи с модулем: \r\n%1"), {channelError_}));
        return;
    }
    // One argument, never a shell: the tool path may hold any character.
    const std::string arg = std::to_string(txtMsg_) + "|" + host_.TemperText(6);
    if (platform::startProgram(platform::nativePath(path), {arg}) < 0)
        showError(
            textArg(translate("OptionsLink", "Не удалось запустить модуль: \r\n%1"), {platform::nativePath(path)}));
}

void OptionsLink::CheckOptDll() {
    if (commands_.OptWnd <= 0) return;
    const int32_t remembered = commands_.OptWnd;
    commands_.OptWnd = 0;
    SendTextAbs("W=2", remembered);
}

void OptionsLink::SendText(const std::string& text) {
    if (commands_.OptWnd > 0) SendTextAbs(text, commands_.OptWnd);
}

void OptionsLink::SendTextAbs(const std::string& text, int32_t window) {
    lastSend_ = channel_.send(window, toCp1251(text));
}

} // namespace cv::commands
