// Requests whose answer is a value (a number, a truth, a text) while the
// engine may refuse the operation behind it: an expression that does not
// compile, an order or a bitmap that is not there, a record number beyond
// the table, a file that cannot be opened, a step the open mode forbids.
// The value alone is the same neutral one a quiet success can give, so the
// engine's refusal rides behind it after a NUL byte: a client reads the
// value up to that byte as before, and one that looks further finds the
// refusal ("N", the number in 8 hex digits, the report), as a step's answer
// carries it.
#include "engine/engine_reports.h"
#include "table_forwarder.h"

namespace standin {

void TableForwarder::addReportsBehindValues() {
  // Query, QueryTest, EvalLogical, EvalNumeric, EvalString, EvalTest,
  // SetOrder, TagDelete, DbfDecrypt, DbfEncrypt, SetRelation, GetMemo,
  // FieldName, AppendFrom, CopyFileText, BlobToFile, GetQueryBit and the
  // hand-made filters' Activate, Destroy, GetBit, SetBit, Save and Restore.
  for (const char* code : {"0471", "0570", "0543", "0544", "0545", "0546", "0507", "0631", "0537", "0538", "0590",
                           "0489", "0612", "0474", "0536", "0475", "0549", "0595", "0598", "0599", "0602", "0601",
                           "0600"}) {
    Operation plain = std::move(operations_.at(code));
    operations_[code] = [plain = std::move(plain)](std::string_view payload) {
      vantor::ForgetEngineReports();
      std::optional<std::string> answer = plain(payload);
      if (answer && engineReported()) {
        answer->push_back('\0');
        *answer += refusalAnswer();
      }
      return answer;
    };
  }
}

}  // namespace standin
