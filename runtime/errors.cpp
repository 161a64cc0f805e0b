// The fixed error texts of the record-file and text-file services.
#include "runtime/errors.h"

namespace rt {

std::string errorTextFor(int code) {
  switch (code) {
    case err::kNone: return "";
    case err::kFileNotFound: return "FILE NOT FOUND";
    case err::kPathNotFound: return "PATH NOT FOUND";
    case err::kTooManyOpenFiles: return "TOO MANY OPEN FILES";
    case err::kAccessDenied: return "ACCESS DENIED";
    case err::kInsufficientMemory: return "INSUFFICIENT MEMORY";
    case err::kInvalidData: return "INVALID DATA";
    case err::kEntryNotFound: return "ENTRY NOT FOUND";
    case err::kRecordNotAvailable: return "RECORD NOT AVAILABLE";
    case err::kEndOfFile: return "END OF FILE";
    case err::kRecordNotFound: return "RECORD NOT FOUND";
    case err::kInvalidDataFile: return "INVALID DATA FILE";
    case err::kFileNotOpen: return "FILE NOT OPEN";
    case err::kInvalidKeyFile: return "INVALID KEY FILE";
    case err::kDuplicateKey: return "CREATES DUPLICATE KEY";
    case err::kInvalidFilename: return "INVALID FILENAME";
    case err::kKeyMustBeRebuilt: return "KEY FILE MUST BE REBUILT";
    case err::kMemoFileNotFound: return "MEMO FILE NOT FOUND";
    case err::kDamagedRecord: return "DAMAGED RECORD";
    default:
      // A code without a fixed text still reads as a failure, never as "".
      return "ERROR " + std::to_string(code);
  }
}

}  // namespace rt
