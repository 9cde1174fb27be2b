#pragma once

#include <stdexcept>
#include <string>

namespace updater {

// A stream or archive that cannot be read or written: corrupt or truncated data, a CRC error,
// a failed read or write of the underlying file. what() is a short English description.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace updater
