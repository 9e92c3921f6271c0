#ifndef UPDATER_STATE_SCOPED_LISTENER_H_
#define UPDATER_STATE_SCOPED_LISTENER_H_

#include <functional>
#include <utility>

#include "updater/state/i_listener_base.h"
#include "updater/state/observable_state.h"

namespace updater::states {

// Listens to one observable state from construction until stop() or destruction, handing each
// event to `handler` on the notifying thread with the state's lock held (the rules of
// IListenerBase apply to the handler). Once stop() has returned the handler is never called again;
// a call under way on another thread is waited for.
//
// An owner that is itself polymorphic holds one of these as a member instead of being the listener:
// the member stops listening before the owner's parts are destroyed, so a worker never calls into a
// half-destroyed object. Constructed, stopped and destroyed on one thread at a time.
template <typename E>
class ScopedListener final : public IListenerBase<E> {
 public:
  ScopedListener(ObservableState<E>& state, std::function<void(E)> handler)
      : state_(&state), handler_(std::move(handler)) {
    state_->addListener(this);
  }
  ~ScopedListener() override { stop(); }

  ScopedListener(const ScopedListener&) = delete;
  ScopedListener& operator=(const ScopedListener&) = delete;

  void stop() {
    if (state_) {
      state_->removeListener(this);
      state_ = nullptr;
    }
  }

  void onEvent(E event) override { handler_(event); }

 private:
  ObservableState<E>* state_;
  const std::function<void(E)> handler_;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_SCOPED_LISTENER_H_
