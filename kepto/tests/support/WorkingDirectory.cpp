// The commands take the working directory once; every test binary runs in a fresh folder of its
// own so that exports without a destination land there.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

class WorkingDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kepto-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data())) FAIL() << "mkdtemp";
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WorkingDirectory);

}  // namespace
