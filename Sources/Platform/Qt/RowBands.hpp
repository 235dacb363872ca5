#pragma once
// Work over the rows of a picture made while a person waits for it (the frost of a chord's second
// Tab, the picture beneath it), split into bands that a few threads of Qt's shared pool make at
// once. Each band writes only its own rows, so the result is that of one pass.

#include <functional>

#include <QtGlobal>

namespace velvix::qt {

// Calls `band(first, last)` for bands of the rows 0 to `rows` that together cover them, one on this
// thread and the others on the pool's, and returns when all are done. `pixels`, the pixels the
// work reads or writes in all, decides how many bands (at most four): below a quarter of a million
// there is one, as waking a thread costs more than it saves. A band that no pool thread takes in
// time (the pool could not start one) is made on this thread.
void inRowBands(int rows, qsizetype pixels, const std::function<void(int first, int last)>& band);

}  // namespace velvix::qt
