#include <gtest/gtest.h>

#include <string>

#include "host/state_registry.hpp"

namespace quillmap {
namespace {

struct Counter {
  int value = 0;
};
struct Unregistered {};

TEST(StateRegistryTest, LooksUpByType) {
  host::StateRegistry states;
  states.manage(std::make_shared<Counter>());
  states.get<Counter>().value = 7;
  EXPECT_EQ(states.get<Counter>().value, 7);
  EXPECT_EQ(states.try_get<Unregistered>(), nullptr);
}

TEST(StateRegistryDeathTest, MisuseIsFatalAndNamesTheType) {
  EXPECT_EXIT(
      {
        host::StateRegistry states;
        states.manage(std::make_shared<Counter>());
        states.manage(std::make_shared<Counter>());
      },
      ::testing::ExitedWithCode(101), "state already managed for type quillmap::\\(anonymous namespace\\)::Counter");
  EXPECT_EXIT(
      {
        host::StateRegistry states;
        states.get<Unregistered>();
      },
      ::testing::ExitedWithCode(101), "state not managed for type .*Unregistered");
}

}  // namespace
}  // namespace quillmap
