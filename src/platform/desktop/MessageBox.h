// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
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

// The request as one line of text: "calorvane: <title>: <text>", with the
// text's line breaks turned into blanks.
std::string messageBoxLine(const MessageBoxRequest& request);

// One message box at a time, and never inside the handler that asks for it.
// The program's boxes are all of the Ok kind: no caller waits for an answer.
//
// A request writes its line to stderr at once and answers Ok; the box itself
// opens from a call posted to the event loop, so the handler that asked (the
// delivery of an options-tool text, whose sender waits for it) returns first.
// While a box is open its own event loop keeps running, and what it handles
// may ask for more boxes: those wait, and the next one opens from a new
// posted call once the open box is closed, so boxes never stack. A request
// equal (title and text) to the open box or to one already waiting is not
// shown again, and at most kMaxWaiting boxes wait; the others are only on
// stderr. Used on the loop's thread.
class MessageBoxQueue {
public:
    static constexpr size_t kMaxWaiting = 3;
    using Post = std::function<void(std::function<void()>)>;
    // `present` shows one box and returns when the user has closed it.
    MessageBoxQueue(Post post, MessageBoxHandler present);
    MsgResult request(const MessageBoxRequest& request);
    bool showing() const { return showing_; }
    size_t waiting() const { return waiting_.size(); }

private:
    void showNext();
    void postShowNext();

    Post post_;
    MessageBoxHandler present_;
    std::deque<MessageBoxRequest> waiting_;
    MessageBoxRequest current_;
    bool showing_ = false;
    bool posted_ = false;
};

} // namespace cv::platform
