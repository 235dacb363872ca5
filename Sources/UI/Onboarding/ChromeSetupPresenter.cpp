/*
 * Runs one auto-install at a time and keeps a single card for it, made lazily by show() and
 * destroyed by dismiss(). start() shows the working phase and hands the installer a completion
 * callback; completed() maps the outcome to a phase, and a done phase schedules its own close.
 * Every callback captures a watch of alive_, so none of them acts once the presenter is gone.
 */
#include "UI/Onboarding/ChromeSetupPresenter.hpp"

#include "Platform/MainLoop.hpp"
#include "Platform/Qt/SimScreenLayer.hpp"
#include "Platform/ScreenPlacementSlot.hpp"
#include "Platform/Screens.hpp"
#include "UI/Onboarding/ChromeSetupCard.hpp"
#include "UI/Windows/PanelWindow.hpp"

namespace velvix {

struct ChromeSetupPresenter::Card {
  // The card on the simulated screen; `widget` is its content.
  explicit Card(platform::ScreenPlacement* placement) {
    // The unique_ptr hands ownership of the card to the panel, while `widget` keeps a raw pointer
    // for setting the phase and callbacks; that pointer is good only as long as `panel` lives.
    auto card = std::make_unique<ChromeSetupCard>();
    widget = card.get();
    panel = std::make_unique<PanelWindow>(std::move(card), placement, qt::SimScreenLayer::kFloatingLevel);
  }
  ChromeSetupCard* widget;
  std::unique_ptr<PanelWindow> panel;
};

ChromeSetupPresenter::ChromeSetupPresenter(ChromeAutoInstaller::Collaborators installer,
                                           platform::Screens& screens, platform::MainLoop& loop,
                                           const platform::ScreenPlacementSlot& placement,
                                           std::function<InputLock*()> inputLock)
    : screens_(screens),
      loop_(loop),
      placement_(placement),
      inputLock_(std::move(inputLock)),
      installer_(std::move(installer)) {}

ChromeSetupPresenter::~ChromeSetupPresenter() = default;

bool ChromeSetupPresenter::isCardShown() const {
  return card_ && card_->panel->isVisible();
}

Rect ChromeSetupPresenter::cardFrame() const {
  return card_ ? frame_ : Rect{};
}

void ChromeSetupPresenter::start() {
  // A second start during a run does not call the installer again. It re-shows the current phase,
  // making the card anew if it was dismissed.
  if (running_) return show(phase_);  // one run at a time; its card comes back
  running_ = true;
  show(ChromeSetupPhase::working());
  // The lock is fetched at each start, so an event tap made after construction is still used; with
  // no provider the installer gets null.
  installer_.run(inputLock_ ? inputLock_() : nullptr,
                 [this, watch = alive_.watch()](const ChromeAutoInstaller::Outcome& outcome) {
                   if (!watch.expired()) completed(outcome);
                 });
}

void ChromeSetupPresenter::completed(const ChromeAutoInstaller::Outcome& outcome) {
  running_ = false;
  const ChromeSetupPhase shown = ChromeSetupPhase::of(outcome);
  show(shown);
  if (shown.kind != ChromeSetupPhase::Kind::done) return;
  // The delayed close acts only if the card still shows this same done phase; if a new run has
  // shown another phase in the meantime, the card stays.
  loop_.postAfter(kDoneCloseDelay, [this, watch = alive_.watch(), shown] {
    if (!watch.expired() && phase_ == shown) dismiss();
  });
}

void ChromeSetupPresenter::dismiss() {
  if (card_) card_->panel->hide();
  card_.reset();
}

void ChromeSetupPresenter::show(const ChromeSetupPhase& phase) {
  phase_ = phase;
  if (!card_) {
    card_ = std::make_unique<Card>(placement_.placementIfAny());
    card_->widget->onRetry = [this, watch = alive_.watch()] {
      if (!watch.expired()) retry();
    };
    // Close posts the dismissal to the main loop instead of destroying the card inside its own
    // button's click handler, which would delete the button while its signal is still being
    // delivered.
    card_->widget->onDismiss = [this, watch = alive_.watch()] {
      if (!watch.expired())
        loop_.post([this, watch] {
          if (!watch.expired()) dismiss();
        });
    };
  }
  card_->widget->setPhase(phase);
  const Size size = card_->panel->laidOutSize();
  // Centred, its top edge 12 % of the visible height below the top of the main screen; without a
  // screen it stays where it was.
  const auto screens = screens_.screens();
  if (!screens.empty()) {
    const Rect visible = screens.front().visibleFrame;
    frame_ = {visible.midX() - size.width / 2, visible.y + kTopOffset * visible.height, size.width,
              size.height};
  } else {
    // Only the size is updated; the position stays whatever frame_ held before.
    frame_.width = size.width;
    frame_.height = size.height;
  }
  card_->panel->place(frame_);
  card_->panel->show();  // without activating the application or taking the focus
}

}  // namespace velvix
