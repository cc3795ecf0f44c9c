// Files the program keeps for itself: reads with a limit, and whole-or-nothing replacement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Files : public ::testing::Test {
 protected:
  testing_support::TempFolder folder{"files"};
  const fs::path dir = folder.path();
};

TEST_F(Files, ReadsUpToTheLimitAndNamesWhatIsWrong) {
  std::ofstream(dir / "ten") << "0123456789";
  std::string error;
  EXPECT_EQ(engine::readFileBytes(dir / "ten", 10, error), "0123456789");
  EXPECT_EQ(engine::readFileBytes(dir / "ten", 9, error), std::nullopt);
  EXPECT_EQ(error, "larger than 9 bytes");
  EXPECT_EQ(engine::readFileBytes(dir / "none", 9, error), std::nullopt);
  EXPECT_EQ(error, "not found");
  EXPECT_EQ(engine::readFileBytes(dir, 9, error), std::nullopt);
  EXPECT_EQ(error, "is not a regular file");
}

TEST_F(Files, AReplacementIsWholeOrNothing) {
  const fs::path file = dir / "cache.json";
  std::string error;
  ASSERT_TRUE(engine::writeFileAtomically(file, "first", error)) << error;
  ASSERT_TRUE(engine::writeFileAtomically(file, std::string("second\0bytes", 12), error));
  EXPECT_EQ(engine::readFileBytes(file, 100, error), std::string("second\0bytes", 12));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A folder where the file should go cannot be replaced: the error says so, nothing is lost.
  fs::create_directories(dir / "taken" / "inside");
  EXPECT_FALSE(engine::writeFileAtomically(dir / "taken", "x", error));
  EXPECT_THAT(error, HasSubstr("cannot replace"));
  EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
  EXPECT_FALSE(engine::writeFileAtomically(dir / "missing" / "f", "x", error));
  EXPECT_THAT(error, HasSubstr("cannot create"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "no temporary file is left behind";
}

}  // namespace
