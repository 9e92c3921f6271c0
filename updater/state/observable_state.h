#ifndef UPDATER_STATE_OBSERVABLE_STATE_H_
#define UPDATER_STATE_OBSERVABLE_STATE_H_

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "updater/state/i_listener_base.h"

namespace updater::states {

// A state that tells its listeners of changes. Any thread. Derived states guard their fields with
// stateLock (recursive) for each whole operation, including the event delivery it causes; the
// listener set has its own leaf lock, which is never held while a listener runs. Where these stand
// among the other locks: docs/threads.md.
//
// Delivery contract: listeners are called in pointer order, one notification at a time (notify
// holds stateLock). A listener removed before its turn in a notification that is under way is
// skipped; removeListener called on another thread while that listener is being called waits until
// the call has returned, so after removeListener returns the listener is never called again. A
// listener may remove itself (or others) from inside its own onEvent.
template <typename E>
class ObservableState {
 public:
  using Listener = IListenerBase<E>;

  ObservableState() = default;
  ObservableState(const ObservableState&) = delete;
  ObservableState& operator=(const ObservableState&) = delete;

  void addListener(Listener* listener) {
    std::lock_guard<std::mutex> lock(listeners_lock_);
    listeners_.insert(listener);
  }

  // Takes only the listener-set lock, so it may be called with the GUI lock held. It waits while
  // another thread is inside `listener`'s onEvent; that call must therefore not need a lock the
  // caller holds (the lock order forbids it anyway).
  void removeListener(Listener* listener) {
    std::unique_lock<std::mutex> lock(listeners_lock_);
    listeners_.erase(listener);
    const std::thread::id self = std::this_thread::get_id();
    calls_done_.wait(lock, [&] {
      return std::none_of(calls_.begin(), calls_.end(), [&](const Call& call) {
        return call.first == listener && call.second != self;
      });
    });
  }

  void notify(E event) {
    std::lock_guard<std::recursive_mutex> state_lock(stateLock);
    std::vector<Listener*> copy;
    {
      std::lock_guard<std::mutex> lock(listeners_lock_);
      copy.assign(listeners_.begin(), listeners_.end());
    }
    const std::thread::id self = std::this_thread::get_id();
    for (Listener* listener : copy) {
      {
        std::lock_guard<std::mutex> lock(listeners_lock_);
        if (listeners_.count(listener) == 0)
          continue;
        calls_.emplace_back(listener, self);
      }
      // The call's entry goes however onEvent ends: an entry left behind by a listener that threw
      // would make removeListener wait for ever.
      CallEnd end{*this, Call(listener, self)};
      listener->onEvent(event);
    }
  }

 protected:
  ~ObservableState() = default;

  // After the window lock and before the GUI lock (docs/threads.md).
  std::recursive_mutex stateLock;

 private:
  using Call = std::pair<Listener*, std::thread::id>;

  // Removes a call's entry and wakes removeListener when the call ends.
  struct CallEnd {
    ObservableState& state;
    const Call call;
    ~CallEnd() {
      {
        std::lock_guard<std::mutex> lock(state.listeners_lock_);
        state.calls_.erase(std::find(state.calls_.begin(), state.calls_.end(), call));
      }
      state.calls_done_.notify_all();
    }
  };

  // A leaf lock (docs/threads.md).
  std::mutex listeners_lock_;
  std::set<Listener*> listeners_;
  // Listener calls in progress; more than one entry per thread when a listener changes the state
  // again from inside its onEvent.
  std::vector<Call> calls_;
  std::condition_variable calls_done_;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_OBSERVABLE_STATE_H_
