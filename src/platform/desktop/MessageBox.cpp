// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/MessageBox.h"

#include <cstdio>

namespace cv::platform {

namespace {
// Turns message requests into boxes or into lines on stderr. showMessageBox passes a request
// straight to the installed handler, while MessageBoxQueue defers it: request stores it,
// postShowNext posts a call, and showNext presents one box and posts again if more are waiting.
// The flags showing_ and posted_ keep the queue to one open box and one pending call.
MessageBoxHandler& handlerSlot() {
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

MsgResult showMessageBox(const MessageBoxRequest& request) {
    if (handlerSlot())
        return handlerSlot()(request);
    std::fprintf(stderr, "%s\n", messageBoxLine(request).c_str());
    return MsgResult::Ok;
}

std::string messageBoxLine(const MessageBoxRequest& request) {
    std::string line = "calorvane: " + request.title + ": ";
    bool blank = false;
    for (char c : request.text) {
        const bool lineEnd = c == '\r' || c == '\n';
        if (lineEnd && !blank)
            line += ' ';
        else if (!lineEnd)
            line += c;
        // A run of line ends gives a single blank, so "a\r\nb" becomes "a b".
        blank = lineEnd;
    }
    return line;
}

namespace {
bool sameBox(const MessageBoxRequest& a, const MessageBoxRequest& b) {
    return a.title == b.title && a.text == b.text && a.icon == b.icon && a.buttons == b.buttons;
}
} // namespace

MessageBoxQueue::MessageBoxQueue(Post post, MessageBoxHandler present)
    : post_(std::move(post)), present_(std::move(present)) {}

MsgResult MessageBoxQueue::request(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s\n", messageBoxLine(request).c_str());
    // current_ keeps its contents after the box closes, so it is compared only while showing_ is
    // set.
    if (showing_ && sameBox(current_, request))
        return MsgResult::Ok;
    for (const auto& w : waiting_)
        if (sameBox(w, request))
            return MsgResult::Ok;
    if (waiting_.size() >= kMaxWaiting)
        return MsgResult::Ok;
    waiting_.push_back(request);
    if (!showing_)
        postShowNext();
    return MsgResult::Ok;
}

void MessageBoxQueue::postShowNext() {
    if (posted_)
        return;
    // Several requests made before the loop runs share one posted call.
    posted_ = true;
    post_([this] { showNext(); });
}

void MessageBoxQueue::showNext() {
    posted_ = false;
    if (showing_ || waiting_.empty())
        return;
    // Taken out of the queue first, because present_ may run an event loop in which request adds
    // to waiting_. With showing_ set, such requests only wait.
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    showing_ = true;
    present_(current_);
    showing_ = false;
    // The next box opens from the loop again, not from inside this call: a
    // program that was told to end meanwhile shows no more boxes.
    if (!waiting_.empty())
        postShowNext();
}

} // namespace cv::platform
