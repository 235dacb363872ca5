#pragma once
// A reference to a service that is built after the one holding it. Two services that use each
// other cannot both be handed the other when built, so the one built first holds this handle and
// the composition root binds it once every part exists. A use before then stops the program with
// a message naming what was reached too early, in every build, rather than touching a part that
// is not there yet.

namespace velvix {

namespace latebound {
[[noreturn]] void usedBeforeBinding(const char* what);
}

template <typename T>
class LateBound {
 public:
  // `what` names the service in the message of a use before binding ("the inventory").
  explicit LateBound(const char* what) : what_(what) {}
  LateBound(const LateBound&) = delete;
  LateBound& operator=(const LateBound&) = delete;

  void bind(T& target) { target_ = &target; }
  bool isBound() const { return target_ != nullptr; }

  T& operator*() const {
    if (!target_) latebound::usedBeforeBinding(what_);
    return *target_;
  }
  T* operator->() const { return &**this; }

 private:
  const char* what_;
  T* target_ = nullptr;
};

}  // namespace velvix
