// Whether phonesim will open a window, by the environment it runs in.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "display_check.h"

using namespace phonesim::window;

TEST(DisplayCheck, AWindowNeedsADisplayOrADriverChosenByName) {
  struct Case {
    std::map<std::string, std::string> env;
    bool opens;
  };
  const Case cases[] = {
      {{}, false},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, false},  // set but empty: unset
      {{{"HOME", "/root"}, {"TERM", "xterm"}}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"DISPLAY", ":99.0"}, {"SDL_VIDEODRIVER", ""}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"SDL_VIDEODRIVER", "offscreen"}}, true},  // unseen, but asked for: scripts and tests
      {{{"SDL_VIDEODRIVER", "x11"}}, true},        // SDL itself reports a driver that cannot start
  };
  for (const Case& c : cases) {
    std::string where;
    for (const auto& [k, v] : c.env) where += k + "=" + v + " ";
    SCOPED_TRACE(where.empty() ? "empty environment" : where);
    phonesim::Status s = check_display([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.ok(), c.opens);
    if (!s) {
      EXPECT_NE(s.error().find("xvfb-run"), std::string::npos) << s.error();
      EXPECT_NE(s.error().find("SDL_VIDEODRIVER"), std::string::npos) << s.error();
    }
  }
}
