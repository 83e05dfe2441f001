// The environment a desktop dialog program is started with so that it shows
// at the program's scale: GTK 3 draws at GDK_SCALE (whole numbers only) and
// its text at GDK_SCALE x GDK_DPI_SCALE x Xft.dpi / 96, so the two settings
// together must give the scale asked for, whatever Xft.dpi the desktop has.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/desktop_scale.h"

namespace {

// The value of NAME in "NAME=value" entries (null: none).
const char* Value(const std::vector<std::string>& env, const std::string& name) {
  for (const std::string& e : env)
    if (e.compare(0, name.size() + 1, name + "=") == 0) return e.c_str() + name.size() + 1;
  return nullptr;
}

TEST(DialogScale, WholeScaleAndTextScaleTogetherGiveTheScaleAskedFor) {
  struct Case {
    double scale;
    const char* dpi;  // the desktop's Xft.dpi ("" none)
    int gdkScale;
    double dpiScale;
  };
  const Case cases[] = {
      {1, "", 1, 1},          {2, "", 2, 1},        {2, "192", 2, 0.5},  {1.5, "", 1, 1.5},
      {1.5, "144", 1, 1},     {1, "192", 1, 0.5},   {2.5, "96", 2, 1.25}, {3, "120", 3, 0.8},
      // Below 1x the toolkit's windows stay whole, only the text shrinks.
      {0.75, "", 1, 0.75},
      // A setting that is no number counts as none.
      {2, "abc", 2, 1},       {2, "-96", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", Xft.dpi '" << c.dpi << "'");
    const std::vector<std::string> env = plat::dialogScaleEnvironment(c.scale, c.dpi);
    ASSERT_EQ(env.size(), 2u);
    const char* gdk = Value(env, "GDK_SCALE");
    const char* dpiScale = Value(env, "GDK_DPI_SCALE");
    ASSERT_NE(gdk, nullptr);
    ASSERT_NE(dpiScale, nullptr);
    EXPECT_EQ(std::string(gdk), std::to_string(c.gdkScale));
    const double text = strtod(dpiScale, nullptr);
    EXPECT_NEAR(text, c.dpiScale, 1e-5);
    const double dpi = strtod(c.dpi, nullptr) > 0 ? strtod(c.dpi, nullptr) : 96;
    EXPECT_NEAR(c.gdkScale * text * dpi / 96, c.scale, 1e-5);
  }
}

}  // namespace
