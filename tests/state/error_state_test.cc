/*
 * Checks, with a listener that reads the message back from inside its own callback, that the new
 * text is already readable when the event arrives, and that a removed listener gets no further
 * calls.
 */
#include "updater/state/error_state.h"

#include <gtest/gtest.h>

#include "tests/support/event_recorder.h"

namespace updater::states {
namespace {

TEST(ErrorStateTest, SetErrorStoresTheMessageBeforeRaising) {
  ErrorState state;
  struct Reader : IListenerBase<ErrorStateEvents> {
    ErrorState* state = nullptr;
    std::vector<std::string> seen;
    void onEvent(ErrorStateEvents event) override {
      EXPECT_EQ(event, ErrorStateEvents::ErrorRaised);
      seen.push_back(state->getError());
    }
  } reader;
  reader.state = &state;
  state.addListener(&reader);
  state.setError("first");
  state.setError("second");
  EXPECT_EQ(reader.seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(state.getError(), "second");
  state.removeListener(&reader);
  // One more call would make the list three long.
  state.setError("third");
  EXPECT_EQ(reader.seen.size(), 2u);
}

}  // namespace
}  // namespace updater::states
