#ifndef UPDATER_STATE_I_LISTENER_BASE_H_
#define UPDATER_STATE_I_LISTENER_BASE_H_

namespace updater::states {

// Receives the events of an observable state. `onEvent` runs on the thread that changed the state
// (normally a pool worker) with the state's lock held: it may read or change that same state and
// queue work, but must not wait for another thread, nor take a lock that a thread removing a
// listener of this state may hold. A listener removes itself from every state before it is
// destroyed; once removeListener has returned it is never called again.
template <typename E>
class IListenerBase {
 public:
  virtual ~IListenerBase() = default;
  virtual void onEvent(E event) = 0;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_I_LISTENER_BASE_H_
