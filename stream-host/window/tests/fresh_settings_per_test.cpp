// Every window test starts with no stored settings: the tests of one process
// share the application, and a setting one test stores must not reach the
// next (the user's settings are read from $XDG_CONFIG_HOME on each call).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/temp_folder.hpp"

namespace zyl::host::test {
namespace {

class FreshSettingsPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = std::make_unique<zyl::test::TempFolder>();
    ::setenv("XDG_CONFIG_HOME", folder_->path().c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }

  std::unique_ptr<zyl::test::TempFolder> folder_;
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsPerTest);
  return true;
}();

}  // namespace
}  // namespace zyl::host::test
