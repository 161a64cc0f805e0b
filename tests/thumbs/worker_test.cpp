// The worker program itself, started as the engine starts it (the store open as descriptor 3,
// jobs on its input, answers on its output): what it makes and at what size, the colours it
// makes them in, the hostile files it refuses without decoding them, the only places it
// writes, and how it starts and ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/posix_io.h"
#include "tests/support/harness.h"
#include "tests/thumbs/pictures.h"
#include "thumbs/protocol.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using thumbs::AnswerKind;
using thumbs_testing::readPicture;

constexpr int kAnswerWaitMs = 60000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// One worker process on two pipes, its store (when given) as descriptor 3 and its standard
// error thrown away, as the engine starts it. Killed and reaped if still running at the end.
class Worker {
 public:
  // `store` empty: no descriptor 3 at all.
  explicit Worker(const fs::path& store, const std::vector<std::string>& arguments = {}) {
    int jobs[2], answers[2];
    if (::pipe2(jobs, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
    rt::FileDescriptor jobsRead(jobs[0]), answersWrite(answers[1]);
    jobs_ = rt::FileDescriptor(jobs[1]);
    answers_ = rt::FileDescriptor(answers[0]);
    rt::FileDescriptor storeFd;
    if (!store.empty()) {
      const rt::FileDescriptor opened(::open(store.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      storeFd = rt::FileDescriptor(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 10));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, jobsRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answersWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (storeFd.isOpen()) posix_spawn_file_actions_adddup2(&actions, storeFd.get(), thumbs::kStoreFd);
    std::string program = CORVIK_THUMBNAILER_PATH;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Worker() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    end();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  pid_t pid() const { return pid_; }

  // The next line it writes, without its LF; "" when it writes none in time or ends.
  std::string line() {
    for (;;) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string got = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return got;
      }
      pollfd wait{answers_.get(), POLLIN, 0};
      if (::poll(&wait, 1, kAnswerWaitMs) != 1) return {};
      char block[4096];
      const ssize_t got = ::read(answers_.get(), block, sizeof block);
      if (got <= 0) return {};
      pending_.append(block, static_cast<std::size_t>(got));
    }
  }
  bool ready() { return line() == thumbs::kReadyLine; }

  void give(const thumbs::Job& job) {
    const std::string text = thumbs::encodeJob(job);
    ASSERT_EQ(rt::writeAll(jobs_.get(), text.data(), text.size()), 0);
  }
  // The answer to `job`; a line that is no answer fails the test and comes back as a Failed.
  thumbs::Answer ask(const thumbs::Job& job) {
    give(job);
    const std::string got = line();
    const auto answer = thumbs::decodeAnswer(got);
    EXPECT_TRUE(answer) << "not an answer: \"" << got << "\"";
    return answer.value_or(thumbs::Answer{AnswerKind::Failed, "no answer"});
  }

  // Ends its input and waits for it: its wait status.
  int end() {
    jobs_.close();
    int status = 0;
    if (pid_ > 0) {
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    answers_.close();
    return status;
  }
  // Its peak resident size so far, in bytes (-1 when not known). Read from the process itself:
  // the rusage of a child started by posix_spawn counts the parent's pages it ran on until exec.
  long peakBytes() const {
    const std::string status = testing_support::readFile("/proc/" + std::to_string(pid_) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6)) * 1024L;
  }

 private:
  pid_t pid_ = -1;
  rt::FileDescriptor jobs_, answers_;
  std::string pending_;
};

std::string readBytes(const fs::path& path) { return testing_support::readFile(path); }
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A JPEG's frame header (SOF0 to SOF2, found by walking its segments) given another size, its
// data left as it was.
std::string withJpegSize(std::string jpeg, int width, int height) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
  for (std::size_t at = 2; at + 9 < jpeg.size() && byte(at) == 0xFF;
       at += 2 + (static_cast<std::size_t>(byte(at + 2)) << 8 | byte(at + 3))) {
    if (byte(at + 1) >= 0xC0 && byte(at + 1) <= 0xC2) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header chunk says another size, its checksum made right again.
std::string withPngSize(std::string png, std::uint32_t width, std::uint32_t height) {
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  const std::uint32_t crc = crc32(png.substr(12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(store / "160x120");
    fs::create_directories(outside);
  }
  fs::path at(const std::string& name) const { return dir.path() / name; }

  ScratchDir dir;
  const fs::path store = dir.path() / "CRVTHUMB";
  const fs::path outside = dir.path() / "elsewhere";
};

// --- what is made, and at what size ---

TEST_F(WorkerTest, MadeAtTheBoxSizeCroppedOrUnboundedAndNeverEnlarged) {
  struct Case {
    const char* name;
    int width, height;  // the picture's
    int boxWidth, boxHeight;
    int madeWidth, madeHeight;
  } cases[] = {
      {"same.jpg", 800, 600, 160, 120, 160, 120},
      {"wide.jpg", 800, 300, 160, 120, 160, 120},       // cropped to the box's proportions
      {"small.png", 100, 50, 160, 120, 67, 50},          // cropped, not enlarged
      {"any-width.jpg", 400, 300, 0, 180, 240, 180},     // 0: no bound, nothing cropped
      {"any-height.jpg", 400, 300, 240, 0, 240, 180},
      {"tall-any-width.jpg", 300, 900, 0, 180, 60, 180},
      {"small-any-width.jpg", 100, 50, 0, 180, 100, 50},  // never enlarged
      {"camera-any-width.jpg", 1600, 1200, 0, 120, 160, 120},  // decoded at 1/4, then resampled
      {"any-width.png", 400, 300, 0, 180, 240, 180},     // through libvips
      {"any-height.webp", 300, 900, 100, 0, 100, 300},
      {"wide.gif", 800, 300, 160, 120, 160, 120},
      {"wide.tif", 800, 300, 160, 120, 160, 120},
      {"wide.avif", 800, 300, 160, 120, 160, 120},  // HEIF's module, loaded for it
  };
  Worker worker(store);
  ASSERT_TRUE(worker.ready());
  std::vector<std::string> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thumbs_testing::savePlain(at(c.name), c.width, c.height);
    const thumbs::Answer answer = worker.ask({c.name, std::string("160x120/") + c.name, c.boxWidth, c.boxHeight});
    ASSERT_EQ(answer.kind, AnswerKind::Made) << answer.detail;
    EXPECT_EQ(answer.detail, "jpg");
    EXPECT_EQ(answer.width, c.madeWidth);
    EXPECT_EQ(answer.height, c.madeHeight);
    const auto read = readPicture((store / "160x120" / (std::string(c.name) + ".jpg")).string());
    EXPECT_EQ(read.width, answer.width);
    EXPECT_EQ(read.height, answer.height);
    made.push_back(std::string(c.name) + ".jpg");
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(namesIn(store / "160x120"), made);  // and no temporary file left
}

// --- colours ---

TEST_F(WorkerTest, ThumbnailsAreEightBitSrgbWithoutAProfileConvertedThroughThePicturesOwn) {
  using thumbs_testing::saveColourful;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool toSrgb;       // compared with libvips' thumbnail converted to sRGB, else with its plain one
    double meanLimit;  // mean difference allowed
    int bands;
    bool farFromSrgb = false;  // its stored colours, taken as sRGB, are far from what it shows
  } cases[] = {
      // No profile: the libjpeg path is libvips' own thumbnail to the byte.
      {"camera.jpg", [](const std::string& p) { thumbs_testing::saveDetailed(p, 1600, 1200, 1); }, false, 0.05, 3},
      {"p3.jpg", [](const std::string& p) { saveColourful(p + "[Q=95]", 640, 480, "p3", false); }, true, 3, 3, true},
      {"p3-16.png", [](const std::string& p) { saveColourful(p, 640, 480, "p3", true); }, true, 3, 3, true},
      {"cmyk.jpg", [](const std::string& p) { saveColourful(p + "[Q=95]", 640, 480, "cmyk", false); }, true, 3, 3},
      // CMYK without a profile: libvips' own CMYK profile.
      {"cmyk-bare.jpg", [](const std::string& p) { saveColourful(p + "[Q=95]", 640, 480, "cmyk", false, false); },
       true, 3, 3},
      // 16-bit without a profile: libvips' thumbnail with an export profile misreads these (this
      // version), so the plain one is the measure.
      {"rgb16.png", [](const std::string& p) { saveColourful(p, 640, 480, "", true); }, false, 3, 3},
      {"grey.jpg", [](const std::string& p) { thumbs_testing::saveGrey(p, 640, 480, false); }, false, 3, 1},
      {"grey16.png", [](const std::string& p) { thumbs_testing::saveGrey(p, 640, 480, true); }, false, 3, 1},
      // Grey in linear light, by its profile: brighter in sRGB, and still grey.
      {"linear-grey.jpg", [](const std::string& p) { thumbs_testing::saveGrey(p, 640, 480, false, 1.0); }, true, 3, 1,
       true},
      {"linear-grey16.png", [](const std::string& p) { thumbs_testing::saveGrey(p, 640, 480, true, 1.0); }, true, 3,
       1, true},
      // A profile that is no profile is passed over: the pixels are taken as sRGB.
      {"broken-profile.jpg",
       [](const std::string& p) {
         saveColourful(p + "[Q=95]", 640, 480, "p3", false);
         std::string bytes = readBytes(p);
         const std::size_t at = bytes.find(std::string("ICC_PROFILE\0", 12));
         ASSERT_NE(at, std::string::npos);
         std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 14), 128, '\x07');
         writeBytes(p, bytes);
       },
       false, 3, 3},
  };
  Worker worker(store);
  ASSERT_TRUE(worker.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(at(c.name).string());
    const thumbs::Answer answer = worker.ask({c.name, std::string("160x120/") + c.name, 160, 120});
    ASSERT_EQ(answer.kind, AnswerKind::Made) << answer.detail;
    const std::string thumbnail = (store / "160x120" / (std::string(c.name) + ".jpg")).string();
    const auto read = readPicture(thumbnail);
    EXPECT_TRUE(read.eightBit);
    EXPECT_FALSE(read.profile);
    EXPECT_EQ(read.bands, c.bands);

    thumbs_testing::saveReference(at(c.name), 160, 120, at("reference.jpg"), c.toSrgb);
    const double mean = thumbs_testing::meanDifference(thumbnail, at("reference.jpg"));
    EXPECT_GE(mean, 0) << "sizes differ";
    EXPECT_LT(mean, c.meanLimit);
    EXPECT_LE(thumbs_testing::centreDifference(thumbnail, at("reference.jpg")), 3);
    if (c.farFromSrgb) {
      // A thumbnail that kept the stored colours would fail.
      thumbs_testing::saveReference(at(c.name), 160, 120, at("unconverted.jpg"), false);
      EXPECT_GT(thumbs_testing::meanDifference(at("unconverted.jpg"), at("reference.jpg")), 3 * c.meanLimit);
    }
  }

  // Transparency keeps a thumbnail PNG, and a 16-bit one comes out 8-bit all the same.
  thumbs_testing::saveHalfTransparent(at("clear16.png"), 320, 240, true);
  const thumbs::Answer answer = worker.ask({"clear16.png", "160x120/clear16.png", 160, 120});
  ASSERT_EQ(answer.kind, AnswerKind::Made) << answer.detail;
  EXPECT_EQ(answer.detail, "png");
  const auto read = readPicture((store / "160x120/clear16.png.png").string());
  EXPECT_EQ(read.loader, "pngload");
  EXPECT_TRUE(read.eightBit);
  EXPECT_FALSE(read.profile);
  EXPECT_EQ(read.bands, 4);
  EXPECT_NEAR(read.rightMean, 200, 3);  // the opaque half's grey
}

// --- PNGs ---

// The chunk types of a PNG in their order.
std::vector<std::string> pngChunks(const std::string& png) {
  std::vector<std::string> types;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])); };
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    types.push_back(png.substr(at + 4, 4));
    at += 12 + length;
  }
  return types;
}

// A PNG with a chunk put in after its header chunk, its checksum right.
std::string withChunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk;
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(data.size() >> (24 - 8 * i));
  chunk += type + data;
  const std::uint32_t crc = crc32(type + data);
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(crc >> (24 - 8 * i));
  return png.substr(0, 33) + chunk + png.substr(33);
}

TEST_F(WorkerTest, PngsComeOutAsLibvipsOwnThumbnailToTheByteWhicheverWayTheyAreRead) {
  using thumbs_testing::saveDetailedPng;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool plain;  // of the kind the worker decodes itself: only these chunks, grey or RGB
  } cases[] = {
      {"none.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "filter=none"); }, true},
      {"sub.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "filter=sub"); }, true},
      {"up.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "filter=up"); }, true},
      {"avg.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "filter=avg"); }, true},
      {"paeth.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "filter=paeth"); }, true},
      {"mixed.png", [](const std::string& p) { saveDetailedPng(p, 800, 600, 3, "filter=all"); }, true},
      {"grey.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 1, "filter=all"); }, true},
      {"wide.png", [](const std::string& p) { saveDetailedPng(p, 900, 300, 3, "filter=all"); }, true},  // cropped
      {"tiny.png", [](const std::string& p) { saveDetailedPng(p, 3, 2, 3, "filter=all"); }, true},      // never enlarged
      // Chunks that change nothing in the pixels: passed over.
      {"gamma.png",
       [](const std::string& p) {
         saveDetailedPng(p, 640, 480, 3, "filter=all");
         std::string png = withChunk(readBytes(p), "gAMA", std::string("\0\0\xB1\x8F", 4));
         writeBytes(p, withChunk(png, "tEXt", std::string("Comment\0made here", 17)));
       },
       true},
      // Left to libvips' loader.
      {"palette.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "palette"); }, false},
      {"interlaced.png", [](const std::string& p) { saveDetailedPng(p, 640, 480, 3, "interlace"); }, false},
      {"sixteen.png", [](const std::string& p) { thumbs_testing::saveColourful(p, 640, 480, "", true); }, false},
      {"unknown-chunk.png",
       [](const std::string& p) {
         saveDetailedPng(p, 640, 480, 3, "filter=all");
         writeBytes(p, withChunk(readBytes(p), "prVt", "private"));
       },
       false},
  };
  Worker worker(store);
  ASSERT_TRUE(worker.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(at(c.name).string());
    const std::string png = readBytes(at(c.name));
    ASSERT_GT(png.size(), 33u);
    const std::vector<std::string> chunks = pngChunks(png);
    const bool plainChunks = std::all_of(chunks.begin(), chunks.end(), [](const std::string& type) {
      return type == "IHDR" || type == "IDAT" || type == "IEND" || type == "pHYs" || type == "gAMA" || type == "tEXt";
    });
    const bool eightBitGreyOrRgb = png[24] == 8 && (png[25] == 0 || png[25] == 2) && png[28] == 0;
    EXPECT_EQ(plainChunks && eightBitGreyOrRgb, c.plain);
    const thumbs::Answer answer = worker.ask({c.name, std::string("160x120/") + c.name, 160, 120});
    ASSERT_EQ(answer.kind, AnswerKind::Made) << answer.detail;
    thumbs_testing::saveReference(at(c.name), 160, 120, at("reference.jpg"));
    EXPECT_TRUE(readBytes(store / "160x120" / (std::string(c.name) + ".jpg")) == readBytes(at("reference.jpg")))
        << "not libvips' own thumbnail";
  }

  // Not exactly as the format says: as libvips' loader takes it (kept in its words, or made when
  // nothing is missing but the end chunk).
  saveDetailedPng(at("good.png"), 320, 240, 3, "filter=all");
  const std::string good = readBytes(at("good.png"));
  const std::size_t data = good.find("IDAT") + 4;
  std::string badSum = good;
  badSum[data + 100] = static_cast<char>(badSum[data + 100] ^ 0x55);
  struct Damaged {
    const char* name;
    std::string bytes;
    AnswerKind kind;
  } damaged[] = {
      {"bad-checksum.png", badSum, AnswerKind::Kept},
      {"taller-than-its-data.png", withPngSize(good, 320, 250), AnswerKind::Kept},
      {"no-end.png", good.substr(0, good.size() - 12), AnswerKind::Made},
  };
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.name);
    writeBytes(at(d.name), d.bytes);
    const thumbs::Answer answer = worker.ask({d.name, std::string("160x120/") + d.name, 160, 120});
    EXPECT_EQ(answer.kind, d.kind) << answer.detail;
    EXPECT_FALSE(answer.detail.empty());
  }
}

// --- hostile files ---

TEST_F(WorkerTest, HostileFilesAreRefusedFromTheirHeaderWithoutDecodingThem) {
  const auto jpegOfSize = [this](const std::string& name, const std::string& saved, int width, int height) {
    writeBytes(at(name), withJpegSize(readBytes(at(saved)), width, height));
  };
  thumbs_testing::savePlain(at("progressive.jpg") .string() + "[interlace]", 640, 480);
  ASSERT_NE(readBytes(at("progressive.jpg")).find("\xFF\xC2"), std::string::npos) << "not progressive";
  thumbs_testing::saveColourful(at("cmyk.jpg").string(), 64, 48, "cmyk", false);
  thumbs_testing::savePlain(at("small.png"), 64, 48);
  thumbs_testing::savePlain(at("picture.jp2"), 64, 48);
  thumbs_testing::saveCutJpeg(at("cut.jpg"), 400, 300, 0.1);
  thumbs_testing::saveCutJpeg(at("cut-in-last-rows.jpg"), 400, 300, 0.98);
  const std::string png = readBytes(at("small.png"));

  struct Case {
    std::string name;
    std::function<void()> make;
    AnswerKind kind;
    std::string why;  // "" where the decoder's words are taken as they are
  } cases[] = {
      {"svg.jpg",
       [&] {
         writeBytes(at("svg.jpg"),
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000\" height=\"1000000\">"
                    "<rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>\n");
       },
       AnswerKind::Kept, "not a picture a browser shows"},
      {"pdf.jpg",
       [&] {
         writeBytes(at("pdf.jpg"),
                    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
                    "endobj\n3 0 obj<</Type/Page/MediaBox[0 0 1000000 1000000]/Parent 2 0 R>>endobj\n"
                    "trailer<</Root 1 0 R>>\n%%EOF\n");
       },
       AnswerKind::Kept, "not a picture a browser shows"},
      {"matrix.jpg", [&] { writeBytes(at("matrix.jpg"), "2 2\n1 2\n3 4\n"); }, AnswerKind::Kept,
       "not a picture a browser shows"},
      {"jpeg2000.jpg", [&] { fs::copy_file(at("picture.jp2"), at("jpeg2000.jpg")); }, AnswerKind::Kept,
       "not a picture a browser shows"},
      {"text.jpg", [&] { writeBytes(at("text.jpg"), "not a picture at all\n"); }, AnswerKind::Kept,
       "not a picture a browser shows"},
      {"empty.jpg", [&] { writeBytes(at("empty.jpg"), ""); }, AnswerKind::Kept, "not a picture a browser shows"},
      {"huge-progressive.jpg", [&] { jpegOfSize("huge-progressive.jpg", "progressive.jpg", 65000, 65000); },
       AnswerKind::Kept, "too large: 65000 by 65000 pixels"},
      {"huge-cmyk.jpg", [&] { jpegOfSize("huge-cmyk.jpg", "cmyk.jpg", 20000, 20000); }, AnswerKind::Kept,
       "too large: 20000 by 20000 pixels"},
      {"huge.png", [&] { writeBytes(at("huge.png"), withPngSize(png, 20000, 20000)); }, AnswerKind::Kept,
       "too large: 20000 by 20000 pixels"},
      {"cut.jpg", [] {}, AnswerKind::Kept, ""},
      {"cut-in-last-rows.jpg", [] {}, AnswerKind::Kept, "the picture ends before its last row"},
      {"cut.png", [&] { writeBytes(at("cut.png"), png.substr(0, png.size() / 2)); }, AnswerKind::Kept, ""},
      {"folder.jpg", [&] { fs::create_directory(at("folder.jpg")); }, AnswerKind::Kept, "not a regular file"},
      {"fifo.jpg", [&] { ASSERT_EQ(::mkfifo(at("fifo.jpg").c_str(), 0644), 0); }, AnswerKind::Kept,
       "not a regular file"},
      // Not opened: tried again on the next run.
      {"missing.jpg", [] {}, AnswerKind::Retry, "No such file or directory"},
      {"gone/picture.jpg", [] {}, AnswerKind::Retry, "No such file or directory"},
      {"text.jpg/picture.jpg", [] {}, AnswerKind::Retry, "Not a directory"},
      {"loop.jpg", [&] { fs::create_symlink("loop.jpg", at("loop.jpg")); }, AnswerKind::Retry,
       "Too many levels of symbolic links"},
  };
  Worker worker(store);
  ASSERT_TRUE(worker.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const thumbs::Answer answer = worker.ask({c.name, "160x120/thumbnail", 160, 120});
    EXPECT_EQ(answer.kind, c.kind) << answer.detail;
    if (!c.why.empty()) {
      EXPECT_EQ(answer.detail, c.why);
    }
    EXPECT_FALSE(answer.detail.empty());
  }
  EXPECT_TRUE(namesIn(store / "160x120").empty());
  const long peak = worker.peakBytes();
  std::printf("peak resident size of the worker: %ld MB\n", peak >> 20);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 1L << 30);
  EXPECT_EQ(worker.end(), 0);
}

// --- where it writes ---

TEST_F(WorkerTest, WritesOnlyIntoAFolderOfTheStoreThatIsNoLink) {
  thumbs_testing::savePlain(at("p.jpg"), 320, 240);
  fs::create_directory_symlink(outside, store / "link");
  fs::create_directories(store / "160x120" / "in-the-way.jpg" / "inside");
  struct Case {
    const char* output;
    const char* why;  // the end of the Failed answer's text
  } cases[] = {
      {"link/p", "link/p.jpg: Not a directory"},
      {"missing/p", "missing/p.jpg: No such file or directory"},
      {"160x120/in-the-way", "160x120/in-the-way.jpg: Is a directory"},
      {"p", "p.jpg: not a folder of the store and a name in it"},
      {"../p", "../p.jpg: not a folder of the store and a name in it"},
      {"160x120/../p", "160x120/../p.jpg: not a folder of the store and a name in it"},
      {"/p", "/p.jpg: not a folder of the store and a name in it"},
      {"160x120/", "160x120/.jpg: not a folder of the store and a name in it"},
  };
  Worker worker(store);
  ASSERT_TRUE(worker.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const thumbs::Answer answer = worker.ask({"p.jpg", c.output, 160, 120});
    EXPECT_EQ(answer.kind, AnswerKind::Failed);
    EXPECT_EQ(answer.detail, std::string("Cannot write ") + c.why);
  }
  EXPECT_TRUE(namesIn(outside).empty());
  EXPECT_EQ(namesIn(store / "160x120"), std::vector<std::string>{"in-the-way.jpg"});  // no temporary left
  EXPECT_EQ(namesIn(store / "160x120" / "in-the-way.jpg"), std::vector<std::string>{"inside"});
  EXPECT_EQ(namesIn(store), (std::vector<std::string>{"160x120", "link"}));
}

TEST_F(WorkerTest, LinksPlantedAtItsTemporaryOrFinalNamesAreNeverFollowed) {
  thumbs_testing::savePlain(at("p.jpg"), 320, 240);
  writeBytes(outside / "target", "someone's");
  Worker worker(store);
  ASSERT_TRUE(worker.ready());
  const fs::path folder = store / "160x120";
  const std::string prefix = ".crvtmp-" + std::to_string(worker.pid()) + "-";
  fs::create_symlink(outside / "target", folder / (prefix + "1"));
  fs::create_symlink(outside / "new", folder / (prefix + "2"));  // to nothing yet
  fs::create_symlink(outside / "target", folder / "p.jpg.jpg");

  const thumbs::Answer answer = worker.ask({"p.jpg", "160x120/p.jpg", 160, 120});
  ASSERT_EQ(answer.kind, AnswerKind::Made) << answer.detail;
  EXPECT_EQ(readBytes(outside / "target"), "someone's");
  EXPECT_FALSE(fs::exists(outside / "new"));
  EXPECT_EQ(namesIn(outside), std::vector<std::string>{"target"});
  // The link at the thumbnail's name is replaced, not written through; the planted ones stay.
  EXPECT_FALSE(fs::is_symlink(folder / "p.jpg.jpg"));
  EXPECT_EQ(readPicture((folder / "p.jpg.jpg").string()).width, 160);
  EXPECT_TRUE(fs::is_symlink(folder / (prefix + "1")));
  EXPECT_TRUE(fs::is_symlink(folder / (prefix + "2")));
  EXPECT_EQ(namesIn(folder).size(), 3u);
}

// --- starting and ending ---

TEST_F(WorkerTest, RefusesToStartWithoutItsStoreOrWithArgumentsOfAnotherKind) {
  writeBytes(at("a-file"), "");
  struct Case {
    const char* what;
    fs::path store;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no descriptor 3", {}, {}},
      {"descriptor 3 on a file", at("a-file"), {}},
      {"a limit that is no number", store, {"--memory-limit=lots"}},
      {"a limit of nothing", store, {"--memory-limit=0"}},
      {"an empty limit", store, {"--memory-limit="}},
      {"a limit with more after it", store, {"--memory-limit=100x"}},
      {"another argument", store, {"--fast"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Worker worker(c.store, c.arguments);
    EXPECT_EQ(worker.line(), "");  // never ready
    const int status = worker.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  }
}

TEST_F(WorkerTest, LimitsItsAddressSpaceUnlessBuiltWithAddressSanitizer) {
  thumbs_testing::savePlain(at("p.jpg"), 320, 240);
  Worker worker(store, {"--memory-limit=8000000000"});
  ASSERT_TRUE(worker.ready());
  const std::string limits = readBytes("/proc/" + std::to_string(worker.pid()) + "/limits");
  const std::size_t line = limits.find("Max address space");
  ASSERT_NE(line, std::string::npos);
  std::istringstream fields(limits.substr(line + std::strlen("Max address space")));
  std::string soft, hard;
  fields >> soft >> hard;
  const std::string expected = kAddressSanitizer ? "unlimited" : "8000000000";
  EXPECT_EQ(soft, expected);
  EXPECT_EQ(hard, expected);
  EXPECT_EQ(worker.ask({"p.jpg", "160x120/p.jpg", 160, 120}).kind, AnswerKind::Made);
}

TEST_F(WorkerTest, APictureThatMeetsTheMemoryLimitIsToBeTriedAgain) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  // Under the pixel limit, but a progressive JPEG of 10000 by 10000 holds all its coefficients
  // while it is decoded: about 300 MB.
  thumbs_testing::savePlain(at("large.jpg").string() + "[interlace,Q=50]", 10000, 10000);
  thumbs_testing::savePlain(at("small.jpg"), 320, 240);
  Worker worker(store, {"--memory-limit=250000000"});
  ASSERT_TRUE(worker.ready());
  const thumbs::Answer answer = worker.ask({"large.jpg", "160x120/large.jpg", 160, 120});
  EXPECT_EQ(answer.kind, AnswerKind::Retry);
  EXPECT_EQ(answer.detail, "out of memory");
  EXPECT_EQ(worker.ask({"small.jpg", "160x120/small.jpg", 160, 120}).kind, AnswerKind::Made);  // and goes on
}

TEST_F(WorkerTest, DiesWithTheProcessThatStartedIt) {
  // This process takes in the orphaned worker, so as to see how it ended; whatever happens, the
  // worker and its parent are not left behind.
  struct Processes {
    pid_t parent = -1, worker = -1;
    ~Processes() {
      for (const pid_t pid : {parent, worker}) {
        if (pid <= 0) continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
  } processes;
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int jobs[2], answers[2], told[2];
  ASSERT_EQ(::pipe2(jobs, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
  rt::FileDescriptor jobsRead(jobs[0]), jobsWrite(jobs[1]), answersRead(answers[0]), answersWrite(answers[1]),
      toldRead(told[0]), toldWrite(told[1]);
  const rt::FileDescriptor storeFd(::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, jobsRead.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, answersWrite.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, storeFd.get(), thumbs::kStoreFd);
  std::string program = CORVIK_THUMBNAILER_PATH;
  char* argv[] = {program.data(), nullptr};

  // The worker's parent: starts it, says its number, and waits to be killed.
  processes.parent = ::fork();
  ASSERT_GE(processes.parent, 0);
  if (processes.parent == 0) {
    pid_t worker = -1;
    if (::posix_spawn(&worker, program.c_str(), &actions, nullptr, argv, environ) != 0) ::_exit(1);
    (void)rt::writeAll(toldWrite.get(), &worker, sizeof worker);
    for (;;) ::pause();
  }
  posix_spawn_file_actions_destroy(&actions);
  toldWrite.close();
  answersWrite.close();
  ASSERT_EQ(::read(toldRead.get(), &processes.worker, sizeof(pid_t)), static_cast<ssize_t>(sizeof(pid_t)));
  char ready[6] = {};
  ASSERT_EQ(::read(answersRead.get(), ready, sizeof ready), 6);  // "ready\n": past its start
  ASSERT_EQ(std::string(ready, 5), thumbs::kReadyLine);

  // Its input stays open here, so only its parent's end can end it.
  ASSERT_EQ(::kill(processes.parent, SIGKILL), 0);
  ASSERT_GT(::waitpid(std::exchange(processes.parent, -1), nullptr, 0), 0);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 200 && ended == 0; ++i) {
    ended = ::waitpid(processes.worker, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(ended, processes.worker) << "the worker outlived its parent";
  processes.worker = -1;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

}  // namespace
