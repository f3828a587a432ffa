#include "platform/desktop/MessageBox.h"

#include <cstdio>

namespace cv::platform {

namespace {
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
    std::fprintf(stderr, "[%s] %s\n", request.title.c_str(), request.text.c_str());
    return MsgResult::Ok;
}

} // namespace cv::platform
