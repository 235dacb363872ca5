#include "Support/FileWork.hpp"

#include "Platform/Linux/SerialQueue.hpp"

namespace velvix {

FileWork::FileWork(platform::MainLoop& loop, platform::TaskQueue* queue)
    : ownQueue_(queue ? nullptr : std::make_unique<platform::SerialQueue>("com.kolvi.velvix.user-files")) {
  shared_ = std::make_shared<Shared>(Shared{queue ? queue : ownQueue_.get(), loop});
}

FileWork::~FileWork() {
  // Pieces still to be tried again are dropped; those queued finish as the queue goes.
  shared_->queue = nullptr;
}

}  // namespace velvix
