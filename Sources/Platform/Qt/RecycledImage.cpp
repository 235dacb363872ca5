#include "Platform/Qt/RecycledImage.hpp"

#include <new>

namespace velvix::qt {

struct RecycledImage::Memory {
  // Left unwritten; none when the system has not so much to give.
  explicit Memory(std::size_t bytes)
      : bytes(new (std::nothrow) uchar[bytes]), size(this->bytes ? bytes : 0) {}
  std::unique_ptr<uchar[]> bytes;
  std::size_t size;
};

namespace {

// Each picture made over the memory holds it until Qt lets go of the picture's last copy.
void letGo(void* holder) {
  delete static_cast<std::shared_ptr<void>*>(holder);
}

}  // namespace

QImage& RecycledImage::reshape(QSize size, QImage::Format format) {
  if (image_.size() == size && image_.format() == format && !image_.isNull()) return image_;
  image_ = QImage();  // a picture that alone held the memory lets go of it here
  if (size.isEmpty()) return image_;
  const qsizetype depth = QImage::toPixelFormat(format).bitsPerPixel();
  const qsizetype bytesPerLine = (size.width() * depth + 31) / 32 * 4;  // whole 32-bit words, as Qt's own
  const auto needed = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height());
  const bool reusable =
      memory_ && memory_.use_count() == 1 && needed <= memory_->size && needed >= memory_->size / 4;
  if (!reusable) {
    memory_.reset();
    memory_ = std::make_shared<Memory>(needed + needed / 4);
    if (!memory_->bytes) {  // as a picture Qt cannot make: null
      memory_.reset();
      return image_;
    }
  }
  image_ = QImage(memory_->bytes.get(), size.width(), size.height(), bytesPerLine, format, letGo,
                  new std::shared_ptr<void>(memory_));
  return image_;
}

void RecycledImage::release() {
  image_ = QImage();
  memory_.reset();
}

std::size_t RecycledImage::capacity() const {
  return memory_ ? memory_->size : 0;
}

}  // namespace velvix::qt
