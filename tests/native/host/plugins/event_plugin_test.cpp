#include <gtest/gtest.h>

#include <limits>

#include "host/plugins/event.hpp"
#include "host/plugins/plugin_fixture.hpp"

namespace quillmap {
namespace {

using nlohmann::json;

class EventPluginTest : public testing::PluginFixture {};

TEST_F(EventPluginTest, UnlistenTakesAnyNumberAndStopsOnlyARealListener) {
  app(std::make_unique<host::EventPlugin>());
  std::string id = outcome("plugin:event|listen", {{"event", "open-files"}, {"handler", 1}});
  ASSERT_EQ(id.find("error"), std::string::npos) << id;
  // Numbers no listener can have are answered like an unknown id; none of
  // them may be squeezed into an id by an out-of-range conversion.
  for (double odd : {1e300, -1.0, 4294967296.5, 0.5, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(outcome("plugin:event|unlisten", {{"event", "open-files"}, {"eventId", odd}}), "null") << odd;
  }
  auto* events = app_->plugin<host::EventPlugin>();
  EXPECT_TRUE(events->has_listener("main", "open-files"));
  EXPECT_EQ(outcome("plugin:event|unlisten", {{"event", "open-files"}, {"eventId", json::parse(id)}}), "null");
  EXPECT_FALSE(events->has_listener("main", "open-files"));
}

}  // namespace
}  // namespace quillmap
