#include "Support/FileWork.hpp"

#include "Platform/Linux/SerialQueue.hpp"

namespace velvix {

FileWork::FileWork(platform::MainLoop& loop, platform::TaskQueue* queue)
    : ownQueue_(queue ? nullptr : std::make_unique<platform::SerialQueue>("com.kolvi.velvix.user-files")) {
  shared_ = std::make_shared<Shared>(queue ? queue : ownQueue_.get(), loop);
}

FileWork::~FileWork() {
  // Pieces still to be tried again, or not begun, are dropped: the next launch reconciles. The one
  // running finishes as the queue goes (its waits are bounded).
  shared_->queue = nullptr;
  shared_->stopping = true;
}

}  // namespace velvix
