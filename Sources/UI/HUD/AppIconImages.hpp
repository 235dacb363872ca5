#pragma once
// Application icons as the HUD paints them: what the icon provider gives, or else a plain
// generated icon (a rounded square in a colour of the bundle id's own, with the first letter of
// the application's name), made once per bundle id. What the provider gave is kept until
// forgetProvided(), so a frame does not fetch every icon again and the pictures keep their
// identity for the scaled-picture cache. An icon keeps that identity past forgetProvided() too:
// one the provider gives again in the same pixel memory, as long as the provider holds that
// memory, whichever lists left it out meanwhile; one given again in other memory with the same
// pixels, when the list before showed it. A new identity would leave the scaled copies made of
// the old one in the pixmap cache, never found again, until the cache's bound pushed them out.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <QImage>

#include "UI/HUD/AppIconProvider.hpp"

namespace velvix {

class AppIconImages {
 public:
  static constexpr int kFallbackPixels = 128;

  AppIconImages() = default;
  // It keeps a place in its own map: never copied.
  AppIconImages(const AppIconImages&) = delete;
  AppIconImages& operator=(const AppIconImages&) = delete;

  void setProvider(AppIconProvider provider) {
    provider_ = std::move(provider);
    forgetProvided();
  }
  QImage icon(const std::string& bundleID, std::optional<platform::Pid> pid);
  // The next icon() asks the provider again (the HUD shows a new list).
  void forgetProvided();
  // The generated icon of a bundle id.
  static QImage fallback(const std::string& bundleID);

 private:
  AppIconProvider provider_;
  using Key = std::pair<std::string, std::optional<platform::Pid>>;
  // Looked up by a view of the bundle id: a long list asks for an icon for each of its cells, and
  // a key copied for each was most of the asking.
  using Sought = std::pair<std::string_view, std::optional<platform::Pid>>;
  struct Order {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      if (const int c = std::string_view(a.first).compare(std::string_view(b.first)); c != 0) return c < 0;
      return a.second < b.second;
    }
  };
  std::map<Key, QImage, Order> provided_;
  std::map<Key, QImage, Order>::const_iterator last_ = provided_.end();  // the entry of the icon given last
  std::map<Key, QImage, Order> previous_;  // what the provider gave for the list before
  // The pictures made of the provider's pixel memory, each holding that memory, so that no other
  // icon can come to lie there while it is remembered.
  using Pixels = std::tuple<const void*, int, int, std::size_t>;
  struct Made {
    std::shared_ptr<const std::uint8_t> bits;
    QImage image;
  };
  std::map<Pixels, Made> made_;
  std::map<std::string, QImage> fallbacks_;
};

}  // namespace velvix
