// A failure told to the user in the program's own words: what happened and
// what to do now (cp1252, German). The report of the failure underneath,
// such as the engine's English text, stays with it as the detail for the
// log: the user cannot act on it, whoever looks into the fault can.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace surva {

class UserError : public std::runtime_error {
 public:
  explicit UserError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}

  // The underlying failure's own report; empty when there is none.
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

// Runs `operation` and returns what it returns. A failure it throws comes
// back as a UserError with `message` (a text, or a function that makes it
// once a failure needs it, given the failure where it tells its words by
// the cause), the failure's text as its detail; a UserError (already in
// the user's words) and lack of memory pass as they are.
template <typename Message, typename Operation>
decltype(auto) explainFailure(const Message& message, Operation&& operation) {
  try {
    return std::forward<Operation>(operation)();
  } catch (const UserError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if constexpr (std::is_invocable_v<const Message&, const std::exception&>) {
      throw UserError(std::string(message(e)), e.what());
    } else if constexpr (std::is_invocable_v<const Message&>) {
      throw UserError(std::string(message()), e.what());
    } else {
      throw UserError(std::string(message), e.what());
    }
  }
}

}  // namespace surva
