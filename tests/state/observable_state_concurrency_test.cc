#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "updater/state/update_state.h"

namespace updater::states {
namespace {

using E = UpdateStateEvents;
using namespace std::chrono_literals;

// Blocks inside onEvent until released, so that a notification stays under way.
struct GateListener : IListenerBase<E> {
  std::promise<void> entered;
  std::shared_future<void> release;
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  void onEvent(E) override {
    if (calls.fetch_add(1) == 0) {
      entered.set_value();
      release.wait();
    }
    finished = true;
  }
};

struct CountingListener : IListenerBase<E> {
  std::atomic<int> calls{0};
  void onEvent(E) override { ++calls; }
};

TEST(ObservableStateConcurrencyTest, RemovalWaitsForTheCallUnderWay) {
  UpdateState state;
  std::promise<void> release;
  GateListener gate;
  gate.release = release.get_future().share();
  state.addListener(&gate);

  std::thread notifier([&] { state.setSelectedServer("s"); });
  gate.entered.get_future().wait();

  std::atomic<bool> removed{false};
  bool finished_when_removed = false;
  std::thread remover([&] {
    state.removeListener(&gate);
    finished_when_removed = gate.finished.load();
    removed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(removed.load()) << "removeListener returned while the listener was still running";
  release.set_value();
  remover.join();
  notifier.join();
  EXPECT_TRUE(finished_when_removed);

  state.setSelectedServer("t");
  EXPECT_EQ(gate.calls.load(), 1);
}

// A listener that throws ends its call all the same: removing it afterwards (as a screen's
// destructor does) must not wait for a call that is no longer under way.
TEST(ObservableStateConcurrencyTest, AListenerThatThrowsCanStillBeRemoved) {
  struct Throwing : IListenerBase<E> {
    void onEvent(E) override { throw std::runtime_error("listener failed"); }
  } throwing;
  UpdateState state;
  state.addListener(&throwing);
  EXPECT_THROW(state.setSelectedServer("s"), std::runtime_error);
  std::future<void> removal =
      std::async(std::launch::async, [&] { state.removeListener(&throwing); });
  // Ends at once when the call was closed; the bound only keeps a failing run from hanging.
  ASSERT_EQ(removal.wait_for(60s), std::future_status::ready)
      << "removeListener waits for a call that ended with an exception";
}

TEST(ObservableStateConcurrencyTest, ListenerRemovedDuringAnotherThreadsNotificationIsSkipped) {
  UpdateState state;
  std::promise<void> release;
  // Members lie in declaration order, which is the delivery order.
  struct {
    GateListener first;
    CountingListener second;
  } listeners;
  listeners.first.release = release.get_future().share();
  state.addListener(&listeners.first);
  state.addListener(&listeners.second);

  std::thread notifier([&] { state.setSelectedServer("s"); });
  listeners.first.entered.get_future().wait();
  state.removeListener(&listeners.second);
  release.set_value();
  notifier.join();
  EXPECT_EQ(listeners.second.calls.load(), 0);
  state.removeListener(&listeners.first);
}

// A listener that removes itself in its destructor, as the screens do. `alive` outlives it.
class ScreenLikeListener : public IListenerBase<E> {
 public:
  ScreenLikeListener(UpdateState* state, std::atomic<bool>* alive, std::atomic<int>* late_calls)
      : state_(state), alive_(alive), late_calls_(late_calls) {
    *alive_ = true;
    state_->addListener(this);
  }
  ~ScreenLikeListener() override {
    state_->removeListener(this);
    *alive_ = false;
  }
  void onEvent(E) override {
    if (!alive_->load())
      ++*late_calls_;
    ++calls_;
  }

 private:
  UpdateState* state_;
  std::atomic<bool>* alive_;
  std::atomic<int>* late_calls_;
  int calls_ = 0;  // touched only by the notifying thread and destroyed after removal
};

TEST(ObservableStateConcurrencyTest, DestroyedListenerIsNeverCalled) {
  UpdateState state;
  std::atomic<bool> stop{false};
  std::atomic<int> late_calls{0};
  std::vector<std::thread> notifiers;
  for (int t = 0; t < 2; ++t) {
    notifiers.emplace_back([&, t] {
      for (int i = 0; i < 20000 && !stop; ++i) {
        if (t == 0)
          state.setSelectedServer("s");
        else
          state.markFileDone("none", true);
      }
    });
  }
  std::vector<std::atomic<bool>> alive(300);
  for (size_t i = 0; i < alive.size(); ++i) {
    auto listener = std::make_unique<ScreenLikeListener>(&state, &alive[i], &late_calls);
    std::this_thread::yield();
  }
  stop = true;
  for (std::thread& notifier : notifiers)
    notifier.join();
  EXPECT_EQ(late_calls.load(), 0);
}

TEST(ObservableStateConcurrencyTest, SelfRemovalWhileAnotherThreadRemovesToo) {
  UpdateState state;
  struct SelfRemover : IListenerBase<E> {
    UpdateState* state = nullptr;
    std::atomic<int> calls{0};
    void onEvent(E) override {
      ++calls;
      state->removeListener(this);
    }
  };
  for (int round = 0; round < 200; ++round) {
    SelfRemover listener;
    listener.state = &state;
    state.addListener(&listener);
    std::thread notifier([&] { state.setSelectedServer("s"); });
    state.removeListener(&listener);
    notifier.join();
    EXPECT_LE(listener.calls.load(), 1);
    state.setSelectedServer("t");
    EXPECT_LE(listener.calls.load(), 1);
  }
}

}  // namespace
}  // namespace updater::states
