#include "Support/FileWork.hpp"

namespace velvix {

FileWork::FileWork(platform::MainLoop& loop, std::unique_ptr<platform::TaskQueue> queue)
    : shared_(std::make_shared<Shared>(queue.get(), loop)), queue_(std::move(queue)) {}

FileWork::~FileWork() {
  // Pieces still to be tried again, or not begun, are dropped: the next launch reconciles. The one
  // running finishes as the queue goes (its waits are bounded).
  shared_->queue = nullptr;
  shared_->stopping = true;
}

}  // namespace velvix
