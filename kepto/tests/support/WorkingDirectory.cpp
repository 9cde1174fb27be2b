// The commands take the working directory once; every test binary runs in a fresh folder of its
// own so that exports without a destination land there.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "testing/TempDir.hpp"

namespace {

class WorkingDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_.emplace("kepto-tests-");
    std::filesystem::current_path(folder_->path());
  }
  void TearDown() override {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    folder_.reset();
  }

 private:
  std::optional<fixtures::TempDir> folder_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WorkingDirectory);

}  // namespace
