#pragma once
// A picture made again at another size in the memory it already has. A panel's pictures (the
// bar's sheet, the frost's layer and mask) take a new size whenever a still changes a cell, and
// at 2x each is megabytes: new memory is faulted in page by page as it is first written and the
// old is given back to the system, which cost as much as drawing the frame. Memory is taken with
// a quarter more room than asked, so a panel a few pixels larger fits too; pages never written
// are not resident.

#include <cstddef>
#include <memory>

#include <QImage>
#include <QSize>

namespace velvix::qt {

class RecycledImage {
 public:
  // The picture at `size` in `format`. Its pixels are those it had when neither changed, else
  // undefined. The memory held is used again when it fits and no copy of the picture is held
  // elsewhere (a copy keeps its own pixels); a picture under a quarter of it is given new memory.
  QImage& reshape(QSize size, QImage::Format format);
  QImage& image() { return image_; }
  const QImage& image() const { return image_; }
  // Gives the memory back (a copy held elsewhere keeps it until that goes).
  void release();
  // The bytes the memory held now can take.
  std::size_t capacity() const;

 private:
  struct Memory;
  std::shared_ptr<Memory> memory_;
  QImage image_;
};

}  // namespace velvix::qt
