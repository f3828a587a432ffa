#include "platform/eventloop/EventLoop.h"

namespace cv::platform {

EventLoop::EventLoop() = default;

EventLoop::~EventLoop() {
    // A hook may remove other hooks (or itself); take the map first.
    auto hooks = std::move(destroyHooks_);
    destroyHooks_.clear();
    for (auto& [id, hook] : hooks)
        if (hook) hook();
}

EventLoop::HookId EventLoop::addDestroyHook(Callback hook) {
    HookId id = nextHook_++;
    destroyHooks_.emplace(id, std::move(hook));
    return id;
}

void EventLoop::removeDestroyHook(HookId id) {
    destroyHooks_.erase(id);
}

} // namespace cv::platform
