#include <gtest/gtest.h>

#include <optional>

#include "host/page_operation.h"

namespace vantle {
namespace {

// Only listed names are granted: operations a page has no business with,
// unknown names and near misses are all refused alike.
TEST(PageOperations, OnlyTheListedNamesAreGranted) {
  struct Case {
    const char* name;
    std::optional<PageOperation> expected;
  };
  const Case cases[] = {
      {"window.hide", PageOperation::window_hide},
      {"window.startDragging", PageOperation::window_start_dragging},
      {"clipboard.writeText", PageOperation::clipboard_write_text},
      {"opener.openUrl", PageOperation::open_url},
      {"app.isSandboxed", PageOperation::app_sandboxed},
      {"clipboard.readText", std::nullopt},
      {"window.create", std::nullopt},
      {"window.setPosition", std::nullopt},
      {"window.setAlwaysOnTop", std::nullopt},
      {"window.setDecorations", std::nullopt},
      {"Window.Hide", std::nullopt},
      {"window.hide ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(granted_page_operation(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace vantle
