// Every fixture page opened in headless Chromium: the images and table rows the browser sees,
// every image loaded and every link resolving to a file that exists; and every fixture page
// checked against the HTML 3.2 DTD.
//
// One browser run loads all pages, one after the other, in frames of a small checking page
// that writes what each frame's document holds (counts and resolved URLs) into its own DOM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pages/create_html_page.h"
#include "pages/thumbnail_page.h"
#include "tests/pages/page_in_browser_cases.h"
#include "tests/pages/thumbnail_cases.h"
#include "tests/support/harness.h"
#include "tests/support/html32.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

const char* kChromium = "/usr/bin/chromium";

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string checkingPage(const std::vector<std::string>& pages) {
  std::string list;
  for (const std::string& p : pages) list += "\"" + p + "\",";
  return R"(<!DOCTYPE html><html><body><pre id="out"></pre><script>
var pages = [)" + list + R"(];
var out = [];
function next(i) {
  if (i >= pages.length) { out.push("DONE"); document.getElementById("out").textContent = out.join("\n"); return; }
  var f = document.createElement("iframe");
  f.onload = function() {
    var d = f.contentDocument;
    out.push("CASE " + pages[i]);
    if (d) {
      out.push("IMG " + d.images.length);
      out.push("TR " + d.getElementsByTagName("tr").length);
      for (var k = 0; k < d.images.length; k++)
        out.push("SRC " + d.images[k].getAttribute("src") + "\t" + d.images[k].src + "\t" + d.images[k].naturalWidth);
      for (var k = 0; k < d.links.length; k++) out.push("HREF " + d.links[k].href);
    }
    f.remove();
    next(i + 1);
  };
  f.src = pages[i];
  document.body.appendChild(f);
}
next(0);
</script></body></html>
)";
}

// Runs the browser on the checking page and returns the DOM it dumps ("" on failure).
std::string runBrowser(const fs::path& dir, const fs::path& page) {
  std::vector<std::string> args = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--no-first-run",
                                   "--user-data-dir=" + (dir / "profile").string(),
                                   "--allow-file-access-from-files",
                                   "--virtual-time-budget=10000",
                                   "--dump-dom",
                                   "file://" + page.string()};
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string out = (dir / "dom.txt").string(), err = (dir / "browser.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);  // its helpers go with it if it has to be stopped
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kChromium, &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "";

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the browser did not finish in 90 s";
      return "";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-pid, SIGKILL);  // any helper left behind
  return testing_support::readFile(out);
}

std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  return s;
}

std::string percentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Seen {
  long images = -1, rows = -1;
  std::vector<std::string> sources, resolvedSources, links;
  std::vector<long> widths;  // of each image as loaded, 0 when it did not load
};

std::map<std::string, Seen> parse(const std::string& dom) {
  std::map<std::string, Seen> seen;
  const std::size_t from = dom.find("<pre id=\"out\">"), to = dom.find("</pre>");
  if (from == std::string::npos || to == std::string::npos) return seen;
  std::istringstream lines(unescape(dom.substr(from + 14, to - from - 14)));
  Seen* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("CASE ", 0) == 0) current = &seen[line.substr(5)];
    if (!current) continue;
    if (line.rfind("IMG ", 0) == 0) current->images = std::stol(line.substr(4));
    if (line.rfind("TR ", 0) == 0) current->rows = std::stol(line.substr(3));
    if (line.rfind("SRC ", 0) == 0) {
      const std::size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
      current->sources.push_back(line.substr(4, tab - 4));
      current->resolvedSources.push_back(line.substr(tab + 1, tab2 - tab - 1));
      current->widths.push_back(tab2 == std::string::npos ? 0 : std::stol(line.substr(tab2 + 1)));
    }
    if (line.rfind("HREF ", 0) == 0) current->links.push_back(line.substr(5));
  }
  return seen;
}

// The file a URL the browser resolved names, "" when it names none on this machine.
fs::path fileOf(std::string url, const std::string& urlPrefix, const fs::path& folder) {
  if (!urlPrefix.empty() && url.rfind(urlPrefix, 0) == 0) url = "file://" + folder.string() + "/" + url.substr(urlPrefix.size());
  if (url.rfind("file://", 0) != 0) return {};
  url = url.substr(7);
  const std::size_t cut = url.find_first_of("#?");
  if (cut != std::string::npos) url.resize(cut);
  return percentDecode(url);
}

// A picture of one pixel, so that the browser has an image to load from every picture file.
const std::string kPixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                            "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                            43);

TEST(PageInBrowser, FixturePagesShowEveryPictureAndEveryLinkResolves) {
  if (!fs::exists(kChromium)) {
    const std::string why = std::string("chromium is not installed at ") + kChromium;
    if (testing_support::onBuildMachine()) FAIL() << why << " (CI is set: the pages must be checked in a browser)";
    GTEST_SKIP() << why << ": the pages were not checked in a browser";
  }
  ScratchDir dir;
  std::vector<std::string> pages;
  for (const page_cases::PageCase& c : page_cases::cases()) {
    const fs::path folder = dir.path() / fs::path(c.fixture).stem();
    for (const std::string& f : c.files) {
      fs::create_directories((folder / f).parent_path());
      dir.write((folder / f).string(), kPixelGif);
    }
    fs::create_directories(folder);
    fs::copy_file(testing_support::fixturesDir() / "pages" / c.fixture, folder / "PAGE.HTM");
    pages.push_back(fs::path(c.fixture).stem().string() + "/PAGE.HTM");
  }
  dir.write("check.html", checkingPage(pages));

  const std::string dom = runBrowser(dir.path(), dir.path() / "check.html");
  ASSERT_NE(dom.find("DONE"), std::string::npos)
      << "the checking page did not finish; browser log:\n" << testing_support::readFile(dir.path() / "browser.log");
  const std::map<std::string, Seen> seen = parse(dom);

  for (const page_cases::PageCase& c : page_cases::cases()) {
    SCOPED_TRACE(c.fixture);
    const fs::path folder = dir.path() / fs::path(c.fixture).stem();
    const std::string page = testing_support::readFile(folder / "PAGE.HTM");
    const auto it = seen.find(fs::path(c.fixture).stem().string() + "/PAGE.HTM");
    ASSERT_NE(it, seen.end()) << "the browser could not read the page";
    const Seen& s = it->second;
    // Every cell the page means to hold is one the browser found: no tag was broken.
    EXPECT_EQ(s.images, static_cast<long>(count(page, "<IMG SRC=")));
    EXPECT_EQ(s.rows, static_cast<long>(count(page, "<TR>")));
    ASSERT_EQ(s.sources.size(), static_cast<std::size_t>(s.images));
    for (std::size_t i = 0; i < s.sources.size(); ++i) {
      if (s.sources[i].empty()) continue;  // the cell of a blank listing line refers to nothing
      const fs::path file = fileOf(s.resolvedSources[i], c.urlPrefix, folder);
      EXPECT_TRUE(fs::is_regular_file(file)) << "image " << s.resolvedSources[i] << " -> " << file;
      // What a page names on this machine loads; a web address is not fetched here.
      if (s.resolvedSources[i].rfind("file://", 0) == 0) {
        EXPECT_GT(s.widths[i], 0) << "image did not load: " << s.resolvedSources[i];
      }
    }
    EXPECT_GE(s.links.size(), static_cast<std::size_t>(s.images));
    for (const std::string& link : s.links) {
      if (link.rfind("mailto:", 0) == 0) continue;
      const fs::path file = fileOf(link, c.urlPrefix, folder);
      EXPECT_TRUE(fs::is_regular_file(file)) << "link " << link << " -> " << file;
    }
  }
}

// The width of a picture file as libvips reads it; 0 when it cannot.
long storedWidth(const fs::path& file) {
  const std::string command = "vipsheader -f width '" + file.string() + "' 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return 0;
  long width = 0;
  if (std::fscanf(out, "%ld", &width) != 1) width = 0;
  ::pclose(out);
  return width;
}

class NoWatching : public thumbs::Progress {
  bool step(int, int) override { return true; }
};

// The thumbnail page: every thumbnail loads at its stored size (a turn left in a thumbnail
// would swap it), and every link reaches the picture itself.
TEST(PageInBrowser, ThumbnailsLoadAtTheirSizeAndLinksReachThePictures) {
  if (!fs::exists(kChromium)) {
    if (testing_support::onBuildMachine()) FAIL() << "chromium is not installed at " << kChromium;
    GTEST_SKIP() << "chromium is not installed: the page was not checked in a browser";
  }
  ScratchDir dir;
  testing_support::Program program;
  thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
  thumbnail_cases::scheme();
  NoWatching making;
  pages::PageProgress writing;
  const pages::Listed listed = pages::listPictures(CRV);
  ASSERT_TRUE(pages::makeThumbnailPage(CRV, listed.names, making, writing).ok());
  dir.write("check.html", checkingPage({"PAGE.HTM"}));
  const std::string dom = runBrowser(dir.path(), dir.path() / "check.html");
  ASSERT_NE(dom.find("DONE"), std::string::npos) << testing_support::readFile(dir.path() / "browser.log");
  const Seen s = parse(dom)["PAGE.HTM"];
  ASSERT_EQ(s.images, 6);
  int thumbnails = 0;
  for (std::size_t i = 0; i < s.sources.size(); ++i) {
    const fs::path file = fileOf(s.resolvedSources[i], "", dir.path());
    ASSERT_TRUE(fs::is_regular_file(file)) << s.resolvedSources[i];
    if (file.parent_path().parent_path().filename() != "CRVTHUMB") continue;  // kept as it is
    ++thumbnails;
    EXPECT_EQ(s.widths[i], storedWidth(file)) << file;
    EXPECT_GT(s.widths[i], 0) << file;
    EXPECT_LE(s.widths[i], 2 * 40) << file;
  }
  EXPECT_EQ(thumbnails, 4);
  std::size_t pictureLinks = 0;
  for (const std::string& link : s.links) {
    if (link.rfind("mailto:", 0) == 0 || link.find("#TOP") != std::string::npos) continue;
    const fs::path file = fileOf(link, "", dir.path());
    EXPECT_TRUE(fs::is_regular_file(file)) << link;
    EXPECT_EQ(file.parent_path().filename(), thumbnail_cases::kFolder) << link;
    ++pictureLinks;
  }
  EXPECT_EQ(pictureLinks, 12u);  // a picture cell and a name cell for each
}

// Every page the project holds as a fixture is HTML 3.2 but for what its form and its
// scheme make; a fixture page without a case is checked as well.
TEST(PageIsHtml32, EveryFixturePage) {
  std::vector<fs::path> pages = {testing_support::fixturesDir() / "schemes" / "road_page.htm"};
  for (const auto& e : fs::directory_iterator(testing_support::fixturesDir() / "pages")) pages.push_back(e.path());
  ASSERT_GE(pages.size(), page_cases::cases().size() + 1);
  for (const fs::path& page : pages) {
    SCOPED_TRACE(page.filename().string());
    EXPECT_EQ(testing_support::joined(
                  testing_support::html32Complaints(page, page_cases::expectedComplaints(page.filename().string()))),
              "");
  }
}

// The check lets through only what the page's form makes: a fault anywhere else in a page,
// the kinds that escaping and encoding are there to prevent among them, is a complaint.
TEST(PageIsHtml32, FaultsBeyondTheFormAreComplaints) {
  const std::string good = testing_support::readFile(testing_support::fixturesDir() / "pages" / "awkward_path.htm");
  struct Fault {
    const char* what;
    std::string from, to;
  };
  const Fault faults[] = {
      {"&quot;, which HTML 3.2 lacks", "&#34;co&#34;", "&quot;co&quot;"},
      {"a raw double quote in a link", "%22pics%22", "\"pics\""},
      {"a raw ampersand before a name", "r&amp;d/", "r&d/"},
      {"an unquoted value that is not a colour", "WIDTH=100", "WIDTH=1#0"},
      {"a blank value that is not a colour", "CELLPADDING=4", "CELLPADDING="},
      {"a cell outside a row", "<TR>\r\n<TD ALIGN", "<TD ALIGN"},
      {"an unknown attribute", "BORDER=0>", "BORDER=0 ONLOAD=x>"},
      {"a table left open", "</TABLE>\r\n", ""},
  };
  ScratchDir dir;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    const std::size_t at = good.find(f.from);
    ASSERT_NE(at, std::string::npos);
    std::string page = good;
    page.replace(at, f.from.size(), f.to);
    dir.write("PAGE.HTM", page);
    EXPECT_FALSE(testing_support::html32Complaints(dir.path() / "PAGE.HTM").empty());
  }
  dir.write("PAGE.HTM", good);
  EXPECT_TRUE(testing_support::html32Complaints(dir.path() / "PAGE.HTM").empty());
}

}  // namespace
