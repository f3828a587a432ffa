#pragma once

#include <functional>
#include <string>

namespace cv::platform {

// A modal message box with the system's styles. The program installs a Qt
// handler; tests install a recorder, so that no test ever blocks on a dialog.
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;  // UTF-8
    std::string title; // UTF-8
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

using MessageBoxHandler = std::function<MsgResult(const MessageBoxRequest&)>;

// Replaces the handler; returns the previous one. With no handler installed,
// showMessageBox writes the text to stderr and answers Ok.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
MsgResult showMessageBox(const MessageBoxRequest& request);

} // namespace cv::platform
