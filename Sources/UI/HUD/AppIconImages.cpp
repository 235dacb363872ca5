#include "UI/HUD/AppIconImages.hpp"

#include "Platform/Qt/LetteredIcon.hpp"
#include "Platform/Qt/QtImageConversion.hpp"

namespace velvix {

namespace {

// The application's name as the bundle id suggests it: its last component.
QString letterOf(const std::string& bundleID) {
  const auto dot = bundleID.rfind('.');
  const QString last = QString::fromStdString(dot == std::string::npos ? bundleID : bundleID.substr(dot + 1));
  return last.isEmpty() ? QStringLiteral("?") : last.left(1).toUpper();
}

}  // namespace

QImage AppIconImages::icon(const std::string& bundleID, std::optional<platform::Pid> pid) {
  if (provider_) {
    // A long list names one application for many entries in a row: the icon given last is
    // looked at first, before a key is made and searched for.
    if (last_ != provided_.end() && last_->first.second == pid && last_->first.first == bundleID)
      return last_->second;
    const Sought sought(bundleID, pid);
    if (auto kept = provided_.find(sought); kept != provided_.end()) {
      last_ = kept;
      return kept->second;
    }
    if (auto image = provider_(bundleID, pid); image && !image->isNull()) {
      // The provider most often hands out the pixels it gave before: the same memory is the same
      // icon, and only other memory is compared pixel by pixel.
      const Pixels pixels{image->bits(), image->pixelWidth(), image->pixelHeight(), image->bytesPerRow()};
      QImage given;
      if (auto made = made_.find(pixels); made != made_.end()) {
        given = made->second.image;
      } else {
        given = qt::toQImage(*image);
        if (auto before = previous_.find(sought); before != previous_.end() && before->second == given)
          given = before->second;
        else
          made_.emplace(pixels, Made{image->sharedBits(), given});
      }
      last_ = provided_.emplace(Key(bundleID, pid), given).first;
      return last_->second;
    }
  }
  auto found = fallbacks_.find(bundleID);
  if (found == fallbacks_.end()) found = fallbacks_.emplace(bundleID, fallback(bundleID)).first;
  return found->second;
}

void AppIconImages::forgetProvided() {
  previous_ = std::exchange(provided_, {});
  last_ = provided_.end();
  // Memory only this and its picture still hold is the provider's no more: its icon, if given
  // again, comes in other memory.
  std::erase_if(made_, [](const auto& entry) { return entry.second.bits.use_count() <= 2; });
}

QImage AppIconImages::fallback(const std::string& bundleID) {
  const auto hue = static_cast<int>(std::hash<std::string>{}(bundleID) % 360);
  return qt::LetteredIcon::draw(letterOf(bundleID), hue, kFallbackPixels);
}

}  // namespace velvix
