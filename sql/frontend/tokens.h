// Token numbers of the SQL lexer. They are fixed: the grammar, the CAST
// expression text and the column type codes of the statement model use them.
#pragma once

namespace mxesql::tok {

enum : int {
  kEnd = 0,
  kIdent = 257, kUInt = 258, kSInt = 259, kNumber = 260, kString = 261,
  kComma = 262, kLParen = 263, kRParen = 264, kDot = 265, kSemicolon = 266,
  kColon = 267, kAt = 268, kQuestion = 269,
  kOr = 270, kAnd = 271, kEq = 272, kNe = 273, kGt = 274, kLt = 275,
  kGe = 276, kLe = 277, kBetween = 278, kIn = 279, kLike = 280,
  kPlus = 281, kMinus = 282, kSlash = 283, kStar = 284,
  kMod = 285, kDiv = 286, kShl = 287, kShr = 288, kCaret = 290, kNot = 291,
  kIllegal = 292, kComment = 293, kBlank = 294, kTab = 295, kLf = 296, kCr = 297,
  kTrue = 298, kFalse = 299,
  kSelect = 300, kDistinct = 301, kFrom = 302, kWhere = 303, kOrder = 304,
  kGroup = 315, kPivot = 369,
  // Column and cast type keywords, used as type codes.
  kVarchar = 348, kBoolean = 350, kDate = 351, kDateTime = 353, kBlob = 364,
  kInt32 = 390, kInt64 = 391, kCurrency = 392, kDouble = 394,
  kCharacter = 396, kMemo = 397, kPicture = 398, kGuid = 430,
};

}  // namespace mxesql::tok
