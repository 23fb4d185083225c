// Any text as one SQL statement for the lexer and parser: it is accepted,
// refused with a syntax error, or fails with an error of the front end.
// Inputs are capped at 4 KB: long texts only repeat what short ones reach.
#include <cstdint>
#include <memory>
#include <string>

#include "convert_error.h"
#include "errors.h"
#include "lexer.h"
#include "parser.h"
#include "statement_model.h"
#include "quiet_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  using namespace mxesql;
  SqlQueryContext query;
  SqlStatement statement(nullptr, &query);
  TqvLexer lexer(std::string(reinterpret_cast<const char*>(data), size));
  TqvParser parser(&statement, &lexer);
  try {
    parser.yyparse();
  } catch (const EKDExpt&) {
  } catch (const EConvertError&) {
  } catch (const ELexError&) {
  }
  return 0;
}
