// The exit save in the window program when the image cannot be written: the user is asked
// until the RAM is saved somewhere or they choose to end without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardware/memory.h"
#include "host/application_main.h"
#include "host/message_boxes.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<FailedSaveChoice> answers;
std::vector<std::string> asked;
std::string elsewhere;

FailedSaveChoice Answer(const char* message) {
  asked.push_back(message);
  FailedSaveChoice next = answers.empty() ? FailedSaveChoice::Discard : answers.front();
  if (!answers.empty()) answers.erase(answers.begin());
  return next;
}
std::string Elsewhere(const char*) { return elsewhere; }

class FailedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("pilot.rom", std::vector<uint8_t>(RomBytes));
    ASSERT_EQ(MemoryInit(128), 0);
    // The new file beside the image cannot be created: every save of the image fails.
    blocker_ = "pilot128.ram.new" + std::to_string(::getpid());
    fs::create_directory(blocker_);
    AskAfterFailedSave = Answer;
    AskSaveElsewherePath = Elsewhere;
    asked.clear();
  }
  TempDirectory dir_;
  std::string blocker_;
};

TEST_F(FailedSave, RetryThenSaveElsewhereWritesTheImageThere) {
  answers = {FailedSaveChoice::Retry, FailedSaveChoice::SaveElsewhere};
  elsewhere = (dir_.path() / "rescued.ram").string();
  EXPECT_TRUE(SaveRamImageAskingUser());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("could not save the RAM image " + (dir_.path() / "pilot128.ram").string()),
            std::string::npos)
      << asked[0];
  EXPECT_NE(asked[0].find("Is a directory"), std::string::npos) << asked[0];
  EXPECT_EQ(fs::file_size("rescued.ram"), 128u * 1024);
}

TEST_F(FailedSave, RetryAfterTheCauseIsGoneSavesTheImage) {
  answers = {FailedSaveChoice::Retry};
  fs::remove(blocker_);
  ASSERT_TRUE(SaveRamImage());  // nothing in the way: no question
  fs::create_directory(blocker_);
  AskAfterFailedSave = [](const char* message) {
    asked.push_back(message);
    fs::remove("pilot128.ram.new" + std::to_string(::getpid()));  // the user makes room
    return FailedSaveChoice::Retry;
  };
  EXPECT_TRUE(SaveRamImageAskingUser());
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(FailedSave, DiscardEndsWithoutSavingAndAnEmptyChoiceAsksAgain) {
  answers = {FailedSaveChoice::SaveElsewhere, FailedSaveChoice::Discard};
  elsewhere.clear();  // the file chooser was cancelled
  EXPECT_FALSE(SaveRamImageAskingUser());
  EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
