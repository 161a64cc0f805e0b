// The worker protocol's lines and the manifest's format, on their own.
#include <gtest/gtest.h>

#include "thumbs/manifest.h"
#include "thumbs/protocol.h"

namespace {

// The names contain spaces and a tab, so neither can be what divides them. As the literals below
// show, a line holds the two sides, then the picture and the output with a NUL between them.
TEST(Protocol, JobsCarryAnyNameAndRefuseWrongLengths) {
  const thumbs::Job job{"pics/a 12 b\tc.jpg", "160x120/a 12 b\tc.jpg", 160, 120};
  std::string line = thumbs::encodeJob(job);
  ASSERT_EQ(line.back(), '\n');
  // encodeJob ends the line with LF but decodeJob takes it without one, so the LF has to go first.
  line.pop_back();
  const auto decoded = thumbs::decodeJob(line);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->picture, job.picture);
  EXPECT_EQ(decoded->output, job.output);
  EXPECT_EQ(decoded->width, 160);
  EXPECT_EQ(decoded->height, 120);
  using namespace std::string_literals;
  // Each string breaks one rule: nothing at all, no NUL, an empty picture or output, a second NUL,
  // both sides 0, a negative side, a side of 100001, an LF inside a name, an x where a space
  // belongs. The s suffix keeps the NULs, at which a plain C string would end.
  for (const std::string& bad : {""s, "160 120 ab"s, "160 120 \0b"s, "160 120 a\0"s, "160 120 a\0b\0c"s, "0 0 a\0b"s,
                                 "-1 120 a\0b"s, "100001 120 a\0b"s, "160 120 a\0b\nc"s, "160x120 a\0b"s})
    EXPECT_FALSE(thumbs::decodeJob(bad)) << bad;
  // A side of 0 has no bound.
  const auto tall = thumbs::decodeJob("0 180 a\0b"s);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->width, 0);
}

TEST(Protocol, AnswersRoundTrip) {
  // Only Made names a file type and a size. The other three leave width and height at their
  // defaults, and the decoder has to give those same defaults back.
  for (const thumbs::Answer& answer : {thumbs::Answer{thumbs::AnswerKind::Made, "png", 160, 107},
                                       thumbs::Answer{thumbs::AnswerKind::Kept, "not a picture"},
                                       thumbs::Answer{thumbs::AnswerKind::Retry, "Permission denied"},
                                       thumbs::Answer{thumbs::AnswerKind::Failed, "No space left on device"}}) {
    std::string line = thumbs::encodeAnswer(answer);
    line.pop_back();
    const auto decoded = thumbs::decodeAnswer(line);
    ASSERT_TRUE(decoded) << line;
    EXPECT_EQ(decoded->kind, answer.kind);
    EXPECT_EQ(decoded->detail, answer.detail);
    EXPECT_EQ(decoded->width, answer.width);
    EXPECT_EQ(decoded->height, answer.height);
  }
  // A Made line needs a type it knows, then exactly two sides above 0.
  for (const char* bad : {"made gif 1 1", "made jpg", "made jpg 0 5", "made jpg 5", "made jpg 5 5 5", "made jpgx"})
    EXPECT_FALSE(thumbs::decodeAnswer(bad)) << bad;
  // The line a worker sends once it has started is no answer, so a reader must take it off before
  // waiting for the first one.
  EXPECT_FALSE(thumbs::decodeAnswer("ready"));
}

TEST(Manifest, RoundTripsAndRefusesAnyDamage) {
  thumbs::Manifest entries;
  // The key is the box together with the picture, so x.png can stand under two boxes. The time
  // 1700000000123456789 is beyond 2^53, so it would not survive a trip through a double.
  for (const thumbs::Entry& e : {thumbs::Entry{"160x120", "a b.jpg", 1234, 1700000000123456789, thumbs::Made::Jpeg, 160, 107},
                                 thumbs::Entry{"160x120", "x.png", 5, 7, thumbs::Made::Png, 90, 120},
                                 thumbs::Entry{"0x180", "x.png", 5, 7, thumbs::Made::Png, 135, 180},
                                 thumbs::Entry{"160x120", "notes.jpg", 21, 9, thumbs::Made::Kept, 0, 0}})
    entries.emplace(std::make_pair(e.box, e.picture), e);
  const thumbs::FolderStamps folders{{"160x120", {2049, 1163287, 1700000000123456789, 1700000000987654321}},
                                     {"0x180", {2049, 12, 5, 6}}};
  const std::string text = thumbs::formatManifest(entries, folders);
  const thumbs::ParsedManifest read = thumbs::parseManifest(text);
  EXPECT_EQ(read.entries, entries);
  EXPECT_EQ(read.folders, folders);
  EXPECT_TRUE(read.olderFiles.empty());
  EXPECT_TRUE(thumbs::parseManifest(thumbs::formatManifest({})).entries.empty());

  // The manifest of before folders had stamps is read as it was: its entries, no stamps.
  const std::string unstamped =
      "CORVIK THUMBNAILS 2\n160x120 5 7 p 90 120 x.png\nEND 1 d90a61b8340bb2d3\n";
  const thumbs::ParsedManifest older = thumbs::parseManifest(unstamped);
  ASSERT_EQ(older.entries.size(), 1u);
  EXPECT_EQ(older.entries.begin()->second.picture, "x.png");
  EXPECT_TRUE(older.folders.empty());

  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, text.size() / 2, text.size() - 1})
    EXPECT_TRUE(thumbs::parseManifest(text.substr(0, cut)).entries.empty()) << cut;
  // One bit is wrong in each round, as every round starts from a fresh copy. Flipping the lowest
  // bit turns the digit 0 into 1, so a damaged number can still look well formed and must be
  // refused all the same.
  for (std::size_t at = 0; at < text.size(); at += 7) {
    std::string flipped = text;
    flipped[at] ^= 0x01;
    EXPECT_TRUE(thumbs::parseManifest(flipped).entries.empty()) << "byte " << at;
  }
}

}  // namespace
