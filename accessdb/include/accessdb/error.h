// Errors of the Access engine. The message is Access's own wording where
// Access has one ("Could not find file '...'.", "Not a valid password.", ...);
// the number is the Jet/ACE error number where known (0 otherwise).
#pragma once

#include <stdexcept>
#include <string>

namespace accessdb {

class AccessError : public std::runtime_error {
 public:
  explicit AccessError(const std::string& message, long number = 0)
      : std::runtime_error(message), number_(number) {}
  long number() const { return number_; }

 private:
  long number_;
};

}  // namespace accessdb
