// The page writer: the check for bytes a URL carries as they are, and cells built in the
// page's buffer byte for byte as their parts put together, at every length the copies treat
// apart, in the buffer and past it.
#include "pages/page_writer.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/text_file.h"
#include "tests/support/harness.h"

namespace {

using pages::CellParts;
using pages::PageWriter;
using testing_support::ScratchDir;

bool urlByte(unsigned char b) {
  static const std::string kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/";
  return b != 0 && kPlain.find(static_cast<char>(b)) != std::string::npos;
}

// Every byte at every position of names up to past two wide steps, so that the first step,
// the overlapping last one and the byte-wise tail all meet each byte.
TEST(PageWriter, UrlPlainPrefixStopsAtTheFirstByteToEncode) {
  for (std::size_t length = 1; length <= 40; ++length) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string name(length, 'k');
        name[at] = static_cast<char>(b);
        const std::size_t expected = urlByte(static_cast<unsigned char>(b)) ? length : at;
        ASSERT_EQ(pages::urlPlainPrefix(name), expected) << "length " << length << " byte " << b << " at " << at;
      }
    }
  }
  EXPECT_EQ(pages::urlPlainPrefix(""), 0u);
  EXPECT_EQ(pages::urlPlainPrefix("abcdefghijklmn%p qrstuvwxyz"), 14u) << "the first of two";
}

std::string readPage(const ScratchDir& dir) { return dir.read("PAGE.HTM"); }

struct Cells {
  const char* what;
  CellParts parts;
};

// Parts shorter than, as long as and longer than the 16-byte blocks they are copied in.
const Cells kCellShapes[] = {
    {"one-byte parts", {"<", "|", ">", "[", "(", ")"}},
    {"sixteen-byte parts", {"0123456789abcdef", "ghijklmnopqrstuv", "wxyz0123456789AB", "CDEFGHIJKLMNOPQR",
                            "STUVWXYZ!@#$%^&*", "()_+=-{}[]:;<>,."}},
    {"parts as a page has them",
     {R"(<TD ALIGN = CENTER><A HREF="http://example.org/pics/)", R"(" Target="NEW WINDOW"><IMG SRC="pics/)",
      R"(" WIDTH=100 HEIGHT=75 BORDER=0></A></TD>)", R"(<TD align= center><A href="pics/)",
      R"(" TARGET="NEW WINDOW">)", "</A></TD>"}},
};

// Rows of cells of every URL length up to past the longest fixed-size copy, texts of 0 to 20
// bytes and pads of 0 to 16, with the names held back until their row is written.
TEST(PageWriter, CellsAreTheirPartsPutTogether) {
  for (const Cells& shape : kCellShapes) {
    SCOPED_TRACE(shape.what);
    ScratchDir dir;
    const CellParts& p = shape.parts;
    std::string expected, heldNames;
    PageWriter writer(p);
    ASSERT_TRUE(writer.create("PAGE.HTM"));
    writer.line("<TABLE>   ");  // trailing blanks go
    expected += "<TABLE>\r\n";
    for (std::size_t length = 0; length <= 80; ++length) {
      std::string url;
      for (std::size_t i = 0; i < length; ++i) url += static_cast<char>('a' + (length + i) % 26);
      const std::string text = url.substr(0, length % 21);
      const std::size_t linkPad = length % 17, pad = (length * 7) % 17;
      writer.pictureCell(url);
      expected += p.pictureOpen + url + p.pictureMiddle + url + p.pictureClose + "\r\n";
      writer.nameCell(url, linkPad, text, pad);
      heldNames += p.nameOpen + url + std::string(linkPad, ' ') + p.nameTarget + text + std::string(pad, ' ') +
                   p.nameClose + "\r\n";
      if (length % 6 == 5) {
        writer.line("</TR>");
        writer.nameRow();
        expected += "</TR>\r\n" + heldNames;
        heldNames.clear();
      }
    }
    writer.nameRow();
    expected += heldNames;
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(readPage(dir), expected);
  }
}

// A URL longer than the page file's block: the picture cell goes past the buffer, and the
// cells around it are still whole and in order.
TEST(PageWriter, ACellLongerThanABlockIsWrittenWhole) {
  ScratchDir dir;
  const CellParts& p = kCellShapes[2].parts;
  const std::string longUrl(rt::TextFile::kBlock + 100, 'L');
  PageWriter writer(p);
  ASSERT_TRUE(writer.create("PAGE.HTM"));
  writer.pictureCell("a.jpg");
  writer.pictureCell(longUrl);
  writer.nameCell(longUrl, 0, "LLLLLLLLLLLL", 0);
  writer.pictureCell("b.jpg");
  writer.nameRow();
  ASSERT_TRUE(writer.close());
  auto picture = [&](const std::string& url) { return p.pictureOpen + url + p.pictureMiddle + url + p.pictureClose + "\r\n"; };
  EXPECT_EQ(readPage(dir), picture("a.jpg") + picture(longUrl) + picture("b.jpg") + p.nameOpen + longUrl +
                               p.nameTarget + "LLLLLLLLLLLL" + p.nameClose + "\r\n");
}

TEST(PageWriter, AFailedWriteShowsAtClose) {
  ScratchDir dir;
  std::filesystem::create_symlink("/dev/full", dir.path() / "PAGE.HTM");
  PageWriter writer(kCellShapes[2].parts);
  ASSERT_TRUE(writer.create("PAGE.HTM"));
  // More than a block, so that a write is tried before the close as well.
  for (int i = 0; i < 40000; ++i) writer.pictureCell("picture" + std::to_string(i) + ".jpg");
  EXPECT_FALSE(writer.close());

  EXPECT_FALSE(writer.create("a/b.htm")) << "a name no text file may have";
}

}  // namespace
