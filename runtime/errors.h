// Error codes and texts reported by the record-file and text-file services.
#pragma once

#include <string>

namespace rt {

namespace err {
inline constexpr int kNone = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kInvalidData = 13;
inline constexpr int kEntryNotFound = 30;
inline constexpr int kRecordNotAvailable = 33;
inline constexpr int kEndOfFile = 34;
inline constexpr int kRecordNotFound = 35;
inline constexpr int kInvalidDataFile = 36;
inline constexpr int kFileNotOpen = 37;
inline constexpr int kInvalidKeyFile = 38;
inline constexpr int kDuplicateKey = 40;
inline constexpr int kInvalidFilename = 45;
inline constexpr int kKeyMustBeRebuilt = 46;
inline constexpr int kMemoFileNotFound = 73;
// A failure with no code of its own (a full disk, an I/O error): the text says what happened.
inline constexpr int kOther = 90;
// A record whose stored bytes are not the file's record length, or whose stored key is not the
// one its bytes give: the file was changed by something else than this program.
inline constexpr int kDamagedRecord = 91;
}  // namespace err

// The fixed text of a code ("FILE NOT FOUND" for 2), "" for 0.
std::string errorTextFor(int code);

// The error state every file operation leaves: 0 and "" after success.
struct ErrorState {
  int code = 0;
  std::string text;
  void clear() { code = 0; text.clear(); }
  bool set(int c) { code = c; text = errorTextFor(c); return false; }
  bool set(int c, std::string t) { code = c; text = std::move(t); return false; }
};

}  // namespace rt
