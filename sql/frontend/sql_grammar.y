/* The SQL grammar. Every production carries the action that records it in the
   statement model; the comment number on each alternative is its rule number,
   the same number the action documentation uses. The precedence declarations
   resolve the shift-reduce choices; default reductions are made only in states
   whose one action is that reduction, so errors are found at the same token as
   with the engine's own tables. */

%code requires {
#include <string>
namespace mxesql { class TqvParser; }
}

%code top {
// Included before the generated names (yylex, yyparse ...) are redefined, so
// that the lexer's and parser's own members keep their names.
#include "parser.h"
#include "os/code_page.h"
#include "number_text.h"
#include "sql_utils.h"
#include "tokens.h"
}

%code {
using namespace mxesql;

#define YYMAXDEPTH 1048
#define YYINITDEPTH 1048
#define YYSTACK_USE_ALLOCA 0

static int sqlyylex(SQLYYSTYPE* value, TqvParser& P);
static void sqlyyerror(TqvParser& P, const char* message);

#define CS (P.CurrentStatement)
#define V(x) P.val(x)
}

%define api.prefix {sqlyy}
%define api.pure full
%define api.token.prefix {TK_}
%define api.value.type {std::string*}
%define lr.default-reduction consistent
%parse-param {mxesql::TqvParser& P}
%lex-param {mxesql::TqvParser& P}

%token IDENT 257 UINT 258 SINT 259 NUMBER 260 STRING 261
%token COMMA 262 LPAREN 263 RPAREN 264 DOT 265 SEMICOLON 266 COLON 267 AT 268 QUESTION 269
%token OR 270 AND 271 EQ 272 NE 273 GT 274 LT 275 GE 276 LE 277 BETWEEN 278 IN 279 LIKE 280
%token PLUS 281 MINUS 282 SLASH 283 STAR 284 MOD 285 DIV 286 SHL 287 SHR 288 CARET 290 NOT 291
%token ILLEGAL 292 COMMENT 293 BLANK 294 TAB 295 LF 296 CR 297
%token TRUE 298 FALSE 299 SELECT 300 DISTINCT 301 FROM 302 WHERE 303 ORDER 304 BY 305 ASC 306
%token DESC 307 AS 308 INNER 309 OUTER 310 FULL 311 JOIN 312 ON 313 CASCADE 314 GROUP 315
%token HAVING 316 ANY 317 ALL 318 SUM 319 AVG 320 COUNT 321 MIN 322 MAX 323 STDEV 324
%token LEFT 325 RIGHT 326 LEADING 327 TRAILING 328 BOTH 329 TRIM 330 EXTRACT 331 YEAR 332
%token MONTH 333 DAY 334 HOUR 335 MINUTE 336 SECOND 337 FOR 338 SUBSTRING 339 DECODE 340
%token DELETE 341 UPDATE 342 INSERT 343 INTO 344 VALUES 345 SET 346 CAST 347 VARCHAR 348
%token INTEGER 349 BOOLEAN 350 DATE 351 TIME 352 DATETIME 353 FLOAT 354 ESCAPE 355 NOW 356
%token CREATE 357 TABLE 358 SMALLINT 359 MONEY 360 AUTOINC 361 PRIMARY 362 KEY 363 BLOB 364
%token INDEX 365 UNIQUE 366 DROP 367 TRANSFORM 368 PIVOT 369 UNION 370 WITH 371 IS 372
%token NULL 373 ALTER 374 COLUMN 375 ADD 376 APPEND 377 CASE 378 WHEN 379 THEN 380 ELSE 381
%token END 382 PACK 383 ZAP 384 REINDEX 385 RANGE 386 USING 387 FIELDS 388 TO 389 INT32 390
%token INT64 391 CURRENCY 392 NUMERIC 393 DOUBLE 394 CHAR 395 CHARACTER 396 MEMO 397
%token PICTURE 398 LOGICAL 399 IDENTITY 400 CONTAINS 401 BEGIN 402 COMMIT 403 TRANSACTION 404
%token ROLLBACK 405 DECRYPTION 406 DATABASE 407 COLLATE 408 CYPHER 409 PASSWORD 410
%token ENCRYPTED 411 COMPRESSED 412 CAPTION 413 HIDDEN 414 READONLY 415 DEFAULT 416 CHECK 417
%token CONSTRAINT 418 NOCHECK 419 ENABLE 420 DISABLE 421 TRIGGER 422 BEFORE 423 AFTER 424
%token PRIORITY 425 DESCRIPTION 426 SENSITIVE 427 FOREIGN 428 REFERENCES 429 GUID 430 NO 431
%token ACTION 432 TOP 433 PERCENT 434 LASTIDENTITY 435

%left OR
%left AND
%left EQ NE GT LT GE LE BETWEEN IN LIKE NOT
%left PLUS MINUS
%left STAR SLASH MOD DIV SHL SHR
%precedence UMINUS
%right CARET
%precedence UNOT

%expect 0
%start sql_statement

%%

sql_statement
  : select_statement            /* 1 */ { P.Owner->SetStatementKind(0); }
  | transform_statement         /* 2 */ { P.Owner->SetStatementKind(0); }
  | union_statement             /* 3 */ { P.Owner->SetStatementKind(4); }
  | update_statement            /* 4 */ { P.Owner->SetStatementKind(1); }
  | delete_statement            /* 5 */ { P.Owner->SetStatementKind(2); }
  | insert_statement            /* 6 */ { P.Owner->SetStatementKind(3); }
  | create_table_statement      /* 7 */ { P.Owner->SetStatementKind(5); }
  | alter_table_statement       /* 8 */ { P.Owner->SetStatementKind(6); }
  | create_index_statement      /* 9 */ { P.Owner->SetStatementKind(7); }
  | drop_table_statement        /* 10 */ { P.Owner->SetStatementKind(8); }
  | drop_index_statement        /* 11 */ { P.Owner->SetStatementKind(9); }
  | pack_statement              /* 12 */ { P.Owner->SetStatementKind(10); }
  | zap_statement               /* 13 */ { P.Owner->SetStatementKind(11); }
  | reindex_statement           /* 14 */ { P.Owner->SetStatementKind(12); }
  | begin_statement             /* 15 */ { P.Owner->SetStatementKind(13); }
  | commit_statement            /* 16 */ { P.Owner->SetStatementKind(14); }
  | rollback_statement          /* 17 */ { P.Owner->SetStatementKind(15); }
  | create_database_statement   /* 18 */ { P.Owner->SetStatementKind(16); }
  | create_trigger_statement    /* 19 */ { P.Owner->SetStatementKind(17); }
  | alter_trigger_statement     /* 20 */ { P.Owner->SetStatementKind(18); }
  | drop_trigger_statement      /* 21 */ { P.Owner->SetStatementKind(19); }
  ;

select_statement
  : select_clause from_clause where_opt range_opt group_by_opt order_by_opt into_opt semicolon_opt /* 24 */
  ;

union_statement
  : select_statement UNION union_select semicolon_opt   /* 25 */
  ;

into_opt
  : %empty                      /* 26 */
  | INTO IDENT FOR APPEND       /* 27 */ { CS->IntoTable = *$2; }
  ;

select_clause
  : select_head STAR            /* 28 */ { CS->SelectAll = true; CS->AddReferencedColumn("*"); }
  | select_head column_list     /* 29 */
  ;

select_head
  : SELECT top_opt              /* 30 */
  | SELECT top_opt DISTINCT     /* 31 */ { CS->Distinct = true; }
  ;

top_opt
  : %empty                      /* 32 */
  | TOP UINT                    /* 33 */ { CS->TopKind = 1; CS->TopFirst = strToInt(*$2); }
  | TOP UINT PERCENT            /* 34 */ { CS->TopKind = 2; CS->TopPercent = strToInt(*$2); }
  | TOP UINT COMMA UINT         /* 35 */ { CS->TopKind = 3; CS->TopFirst = strToInt(*$2); CS->TopSecond = strToInt(*$4); }
  ;

column_list
  : column                      /* 36 */
  | column_list COMMA column    /* 37 */
  ;

column
  : column_expr alias_opt       /* 38 */ { P.addColumn(CS->Columns, *$1); }
  | IDENT DOT STAR              /* 39 */ { CS->StarTables.push_back(*$1); CS->AddReferencedColumn(*$1 + ".*"); }
  ;

alias_opt
  : %empty                      /* 40 */
  | as_opt IDENT                /* 41 */ { P.PendingAlias = *$2; }
  ;

as_opt
  : %empty                      /* 42 */
  | AS                          /* 43 */
  ;

column_expr
  : column_ref                  /* 44 */
  | literal                     /* 45 */
  | NOW                         /* 46 */
  | function_call               /* 47 */
  | trim_call                   /* 48 */
  | extract_call                /* 49 */
  | substring_call              /* 50 */
  | cast_call                   /* 51 */
  | lastidentity_call           /* 52 */
  | case_expr                   /* 53 */
  | subquery                    /* 54 */ { $$ = V(P.subqueryPlaceholder()); }
  | column_expr PLUS column_expr   /* 55 */ { $$ = P.append($1, " + ", *$3); }
  | column_expr MINUS column_expr  /* 56 */ { $$ = P.append($1, " - ", *$3); }
  | column_expr STAR column_expr   /* 57 */ { $$ = P.append($1, " * ", *$3); }
  | column_expr SLASH column_expr  /* 58 */ { $$ = P.append($1, " / ", *$3); }
  | column_expr CARET column_expr  /* 59 */ { $$ = P.append($1, " ^ ", *$3); }
  | column_expr MOD column_expr    /* 60 */ { $$ = P.append($1, " MOD ", *$3); }
  | column_expr DIV column_expr    /* 61 */ { $$ = P.append($1, " DIV ", *$3); }
  | column_expr SHL column_expr    /* 62 */ { $$ = P.append($1, " SHL ", *$3); }
  | column_expr SHR column_expr    /* 63 */ { $$ = P.append($1, " SHR ", *$3); }
  | column_expr GT column_expr     /* 64 */ { $$ = P.append($1, " > ", *$3); }
  | column_expr LT column_expr     /* 65 */ { $$ = P.append($1, " < ", *$3); }
  | column_expr NE column_expr     /* 66 */ { $$ = P.append($1, " <> ", *$3); }
  | column_expr GE column_expr     /* 67 */ { $$ = P.append($1, " >= ", *$3); }
  | column_expr LE column_expr     /* 68 */ { $$ = P.append($1, " <= ", *$3); }
  | column_expr EQ column_expr     /* 69 */ { $$ = P.append($1, " = ", *$3); }
  | column_expr AND column_expr    /* 70 */ { $$ = P.append($1, " AND ", *$3); }
  | column_expr OR column_expr     /* 71 */ { $$ = P.append($1, " OR ", *$3); }
  | MINUS column_expr %prec UMINUS /* 72 */ { $$ = V(*$1 + *$2); }
  | PLUS column_expr %prec UMINUS  /* 73 */ { $$ = V(*$1 + *$2); }
  | LPAREN column_expr RPAREN      /* 74 */ { $$ = V(*$1 + *$2 + *$3); }
  | SUM LPAREN aggregate_distinct_opt column_expr RPAREN    /* 75 */ { $$ = V(P.aggregate(0, *$4, $3 != nullptr)); }
  | MIN LPAREN aggregate_distinct_opt column_expr RPAREN    /* 76 */ { $$ = V(P.aggregate(3, *$4, $3 != nullptr)); }
  | MAX LPAREN aggregate_distinct_opt column_expr RPAREN    /* 77 */ { $$ = V(P.aggregate(4, *$4, $3 != nullptr)); }
  | AVG LPAREN aggregate_distinct_opt column_expr RPAREN    /* 78 */ { $$ = V(P.aggregate(1, *$4, $3 != nullptr)); }
  | STDEV LPAREN aggregate_distinct_opt column_expr RPAREN  /* 79 */ { $$ = V(P.aggregate(2, *$4, $3 != nullptr)); }
  | COUNT LPAREN STAR RPAREN                                /* 80 */ { $$ = V(P.aggregate(5, "0", false)); }
  | COUNT LPAREN aggregate_distinct_opt column_expr RPAREN  /* 81 */ { $$ = V(P.aggregate(5, *$4, $3 != nullptr)); }
  ;

/* The kinds, sides and parts of the rules below travel as their values, not
   in the parser: what the construct contains (a subquery, a call of the same
   kind) is reduced after them and would overwrite a flag the construct reads
   at its end. A null value is the absent option. */
aggregate_distinct_opt
  : %empty                      /* 82 */ { $$ = nullptr; }
  | DISTINCT                    /* 83 */
  ;

function_call
  : IDENT LPAREN RPAREN                 /* 84 */ { $$ = V(*$1 + "()"); }
  | IDENT LPAREN function_args RPAREN   /* 85 */ { $$ = V(*$1 + *$2 + *$3 + *$4); }
  ;

function_args
  : STAR                        /* 86 */ { $$ = V("*"); }
  | column_expr_list            /* 87 */
  ;

column_expr_list
  : column_expr                          /* 88 */
  | column_expr_list COMMA column_expr   /* 89 */ { $$ = P.append($1, ", ", *$3); }
  ;

trim_call
  : TRIM LPAREN trim_side STRING FROM condition RPAREN   /* 90 */
      { $$ = V("SQLTRIM(" + *$4 + ", " + *$6 + ", " + *$3 + ")"); }
  ;

trim_side
  : LEADING                     /* 91 */ { $$ = V("0"); }
  | TRAILING                    /* 92 */ { $$ = V("1"); }
  | BOTH                        /* 93 */ { $$ = V("2"); }
  ;

extract_call
  : EXTRACT LPAREN extract_part FROM condition RPAREN   /* 94 */ { $$ = V(*$3 + "(" + *$5 + ")"); }
  ;

extract_part
  : YEAR                        /* 95 */ { $$ = V("YEAR"); }
  | MONTH                       /* 96 */ { $$ = V("MONTH"); }
  | DAY                         /* 97 */ { $$ = V("DAY"); }
  | HOUR                        /* 98 */ { $$ = V("HOUR"); }
  | MINUTE                      /* 99 */ { $$ = V("MIN"); }
  | SECOND                      /* 100 */ { $$ = V("SEC"); }
  ;

substring_call
  : SUBSTRING LPAREN condition FROM UINT for_opt RPAREN   /* 102 */
      {
        if ($6 != nullptr)
          $$ = V("COPY(" + *$3 + "," + *$5 + "," + *$6 + ")");
        else
          $$ = V("COPY(" + *$3 + "," + *$5 + ",LENGTH(" + *$3 + "))");
      }
  ;

cast_call
  : CAST LPAREN condition AS cast_type RPAREN   /* 103 */
      { $$ = V("SQLCAST(" + *$3 + "," + std::to_string(P.CastType) + "," + std::to_string(P.CastSize) + ")"); }
  ;

lastidentity_call
  : LASTIDENTITY LPAREN condition RPAREN   /* 104 */
      { $$ = V("LASTIDENTITY(" + *$3 + ")"); CS->TopKind = 1; CS->TopFirst = 1; P.LastIdentity = true; }
  | LASTIDENTITY LPAREN RPAREN             /* 105 */
      { $$ = V("LASTIDENTITY()"); CS->TopKind = 1; CS->TopFirst = 1; P.LastIdentity = true; }
  ;

for_opt
  : %empty                      /* 106 */ { $$ = nullptr; }
  | FOR UINT                    /* 107 */ { $$ = $2; }
  ;

cast_type
  : CHARACTER LPAREN UINT RPAREN   /* 108 */ { P.CastType = tok::kCharacter; P.CastSize = strToInt(*$3); }
  | VARCHAR LPAREN UINT RPAREN     /* 109 */ { P.CastType = tok::kVarchar; P.CastSize = strToInt(*$3); }
  | BOOLEAN                     /* 110 */ { P.CastType = tok::kBoolean; }
  | DATE                        /* 111 */ { P.CastType = tok::kDate; }
  | DATETIME                    /* 112 */ { P.CastType = tok::kDateTime; }
  | INT32                       /* 113 */ { P.CastType = tok::kInt32; }
  | INT64                       /* 114 */ { P.CastType = tok::kInt64; }
  | CURRENCY                    /* 115 */ { P.CastType = tok::kCurrency; }
  | DOUBLE                      /* 116 */ { P.CastType = tok::kDouble; }
  | GUID                        /* 117 */ { P.CastType = tok::kGuid; }
  ;

case_expr
  : case_start when_list else_opt END   /* 118 */ { $$ = V(*$1 + " " + *$2 + " " + *$3 + " " + *$4); }
  ;

case_start
  : CASE                        /* 119 */
  ;

/* The WHEN clauses, each preceded by a blank; a CASE inside a WHEN has its own. */
when_list
  : when_clause                 /* 120 */ { $$ = V(" " + *$1); }
  | when_list when_clause       /* 121 */ { $$ = P.append($1, " ", *$2); }
  ;

when_clause
  : WHEN column_expr THEN case_value   /* 122 */ { $$ = V(*$1 + " " + *$2 + " " + *$3 + " " + *$4); }
  ;

else_opt
  : %empty                      /* 123 */ { $$ = V(""); }
  | ELSE case_value             /* 124 */ { $$ = V(*$1 + " " + *$2); }
  ;

case_value
  : UINT                        /* 125 */
  | SINT                        /* 126 */
  | NUMBER                      /* 127 */
  | STRING                      /* 128 */
  | TRUE                        /* 129 */
  | FALSE                       /* 130 */
  ;

column_ref
  : IDENT                       /* 131 */ { $$ = V("\\f\"" + *$1 + "\""); CS->AddReferencedColumn(*$1); }
  | qualified_name              /* 132 */
  ;

qualified_name
  : IDENT DOT IDENT             /* 133 */
      {
        const std::string name = trimBlanks(*$1) + "." + trimBlanks(*$3);
        $$ = V("\\f\"" + name + "\"");
        CS->AddReferencedColumn(name);
      }
  ;

parameter
  : AT IDENT                    /* 134 */ { $$ = V(*$1 + *$2); }
  | COLON IDENT                 /* 135 */ { $$ = V(*$1 + *$2); }
  ;

from_clause
  : FROM table_list             /* 136 */
  | FROM joined_tables          /* 137 */
  | FROM subquery alias_opt     /* 138 */
      { CS->FromSubquery = true; CS->FromSubqueryAlias = P.PendingAlias; P.PendingAlias.clear(); }
  ;

table_list
  : table_ref                   /* 139 */
  | table_list COMMA table_ref  /* 140 */
  ;

table_ref
  : IDENT                       /* 141 */ { P.addTable(*$1, nullptr, false); }
  | IDENT IDENT                 /* 142 */ { P.addTable(*$1, $2, false); }
  | IDENT AS IDENT              /* 143 */ { P.addTable(*$1, $3, false); }
  | STRING                      /* 144 */ { P.addTable(*$1, nullptr, true); }
  | STRING IDENT                /* 145 */ { P.addTable(*$1, $2, true); }
  ;

joined_tables
  : table_ref join_list                  /* 146 */
  | LPAREN table_ref join_list RPAREN    /* 147 */
  ;

join_list
  : join                        /* 148 */
  | join_list join              /* 149 */
  ;

join
  : join_kind table_ref ON join_condition   /* 150 */
      {
        P.JoinScratch.JoinExpr = *$4;
        CS->JoinOnList.Add()->Assign(P.JoinScratch);
        P.JoinScratch = TJoinOnItem();
      }
  ;

join_kind
  : JOIN                        /* 151 */ { P.JoinScratch.JoinKind = 0; }
  | INNER JOIN                  /* 152 */ { P.JoinScratch.JoinKind = 0; }
  | LEFT INNER JOIN             /* 153 */ { P.JoinScratch.JoinKind = 0; }
  | LEFT JOIN                   /* 154 */ { P.JoinScratch.JoinKind = 2; }
  | OUTER JOIN                  /* 155 */ { P.JoinScratch.JoinKind = 2; }
  | LEFT OUTER JOIN             /* 156 */ { P.JoinScratch.JoinKind = 2; }
  | RIGHT INNER JOIN            /* 157 */ { P.JoinScratch.JoinKind = 1; }
  | RIGHT JOIN                  /* 158 */ { P.JoinScratch.JoinKind = 3; }
  | RIGHT OUTER JOIN            /* 159 */ { P.JoinScratch.JoinKind = 3; }
  | FULL OUTER JOIN             /* 160 */ { P.JoinScratch.JoinKind = 4; }
  ;

join_condition
  : join_left EQ join_right     /* 161 */ { P.JoinScratch.RelOperator = 0; $$ = V(*$1 + *$2 + *$3); }
  | join_left NE join_right     /* 162 */ { P.JoinScratch.RelOperator = 5; $$ = V(*$1 + *$2 + *$3); }
  | join_left GE join_right     /* 163 */ { P.JoinScratch.RelOperator = 2; $$ = V(*$1 + *$2 + *$3); }
  | join_left LE join_right     /* 164 */ { P.JoinScratch.RelOperator = 4; $$ = V(*$1 + *$2 + *$3); }
  | join_left GT join_right     /* 165 */ { P.JoinScratch.RelOperator = 1; $$ = V(*$1 + *$2 + *$3); }
  | join_left LT join_right     /* 166 */ { P.JoinScratch.RelOperator = 3; $$ = V(*$1 + *$2 + *$3); }
  | LPAREN join_condition RPAREN            /* 167 */ { $$ = V(*$1 + *$2 + *$3); }
  | join_condition AND join_condition       /* 168 */
      { P.JoinScratch.Connectives.push_back(0); $$ = P.append($1, " " + *$2 + " ", *$3); }
  | join_condition OR join_condition        /* 169 */
      { P.JoinScratch.Connectives.push_back(1); $$ = P.append($1, " " + *$2 + " ", *$3); }
  ;

join_left
  : IDENT DOT IDENT             /* 170 */ { P.joinSide(true, $1, *$3); $$ = V(*$1 + "." + *$3); }
  | IDENT                       /* 171 */ { P.joinSide(true, nullptr, *$1); $$ = V("[dummy]." + *$1); }
  ;

join_right
  : IDENT DOT IDENT             /* 172 */ { P.joinSide(false, $1, *$3); $$ = V(*$1 + "." + *$3); }
  | IDENT                       /* 173 */ { P.joinSide(false, nullptr, *$1); $$ = V("[dummy]." + *$1); }
  ;

condition
  : column_ref                  /* 174 */
  | literal                     /* 175 */
  | NOW                         /* 176 */
  | null_test                   /* 177 */
  | trim_call                   /* 178 */
  | extract_call                /* 179 */
  | substring_call              /* 180 */
  | cast_call                   /* 181 */
  | IDENT LPAREN RPAREN                   /* 182 */ { $$ = V(*$1 + "()"); }
  | IDENT LPAREN condition_list RPAREN    /* 183 */ { $$ = V(*$1 + *$2 + *$3 + *$4); }
  | LEFT LPAREN condition_list RPAREN     /* 184 */ { $$ = V(*$1 + *$2 + *$3 + *$4); }
  | RIGHT LPAREN condition_list RPAREN    /* 185 */ { $$ = V(*$1 + *$2 + *$3 + *$4); }
  | condition BETWEEN column_ref AND column_ref   /* 186 */
      { $$ = V("(" + *$1 + " >= " + *$3 + ") AND (" + *$1 + " <= " + *$5 + ")"); }
  | condition BETWEEN literal AND literal         /* 187 */
      {
        $$ = V("(" + *$1 + " >= " + *$3 + ") AND (" + *$1 + " <= " + *$5 + ")");
        P.recordComparison(*$1, *$3, *$5, 0);
      }
  | condition in_op LPAREN in_list RPAREN   /* 188 */ { $$ = V(P.inListText(*$1, $2 != nullptr)); }
  | condition in_op in_subquery             /* 189 */
      {
        $$ = V(*$1 + " = (subquery " + std::to_string(CS->Subqueries.size() - 1) + ")");
        CS->SubqueryKinds.push_back($2 != nullptr ? 1 : 0);
        CS->SubqueryLeftExprs.push_back(*$1);
      }
  | condition EQ quantified_subquery        /* 190 */
      { $$ = V(*$1 + " = (subquery " + std::to_string(CS->Subqueries.size() - 1) + ")"); }
  | condition LIKE like_pattern escape_opt       /* 191 */
      { $$ = V("SQLLIKE(" + *$1 + ", " + *$3 + ", " + ($4 != nullptr ? *$4 : std::string("''")) + ")"); }
  | condition NOT LIKE like_pattern escape_opt   /* 192 */
      { $$ = V("(NOT(SQLLIKE(" + *$1 + ", " + *$4 + ", " + ($5 != nullptr ? *$5 : std::string("''")) + ")))"); }
  | MINUS condition %prec UMINUS   /* 193 */ { $$ = V(*$1 + *$2); }
  | PLUS condition %prec UMINUS    /* 194 */ { $$ = V(*$1 + *$2); }
  | condition PLUS condition    /* 195 */ { $$ = P.append($1, " + ", *$3); }
  | condition MINUS condition   /* 196 */ { $$ = P.append($1, " - ", *$3); }
  | condition STAR condition    /* 197 */ { $$ = P.append($1, " * ", *$3); }
  | condition SLASH condition   /* 198 */ { $$ = P.append($1, " / ", *$3); }
  | condition CARET condition   /* 199 */ { $$ = P.append($1, " ^ ", *$3); }
  | condition MOD condition     /* 200 */ { $$ = P.append($1, " MOD ", *$3); }
  | condition DIV condition     /* 201 */ { $$ = P.append($1, " DIV ", *$3); }
  | condition SHL condition     /* 202 */ { $$ = P.append($1, " SHL ", *$3); }
  | condition SHR condition     /* 203 */ { $$ = P.append($1, " SHR ", *$3); }
  | condition EQ condition      /* 204 */
      {
        P.recordEquality(*$1, *$3);
        $$ = P.append($1, " " + *$2 + " ", *$3);
      }
  | condition GE condition      /* 205 */ { P.recordComparison(*$1, *$3, *$3, 2); $$ = P.append($1, " " + *$2 + " ", *$3); }
  | condition LE condition      /* 206 */ { P.recordComparison(*$1, *$3, *$3, 4); $$ = P.append($1, " " + *$2 + " ", *$3); }
  | condition GT condition      /* 207 */ { P.recordComparison(*$1, *$3, *$3, 1); $$ = P.append($1, " " + *$2 + " ", *$3); }
  | condition LT condition      /* 208 */ { P.recordComparison(*$1, *$3, *$3, 3); $$ = P.append($1, " " + *$2 + " ", *$3); }
  | condition NE condition      /* 209 */ { P.recordComparison(*$1, *$3, *$3, 5); $$ = P.append($1, " " + *$2 + " ", *$3); }
  | condition AND condition     /* 210 */ { P.recordAnd(*$1, *$3); $$ = P.append($1, " AND ", *$3); }
  | condition OR condition      /* 211 */ { $$ = P.append($1, " OR ", *$3); CS->JoinWhereList.AllAnd = false; }
  | NOT condition %prec UNOT    /* 212 */ { $$ = V(" NOT " + *$2); }
  | LPAREN condition RPAREN     /* 213 */ { $$ = V("(" + *$2 + ")"); }
  | CONTAINS LPAREN condition_list RPAREN   /* 214 */ { $$ = V("CONTAINS(" + *$3 + ")"); }
  ;

null_test
  : column_ref IS NULL          /* 215 */ { $$ = V("ISNULL(" + *$1 + ",TRUE)"); }
  | column_ref IS NOT NULL      /* 216 */ { $$ = V("ISNULL(" + *$1 + ",FALSE)"); }
  ;

/* Null for IN, the text for NOT IN: the subquery or list that follows may
   hold lists of its own. */
in_op
  : IN                          /* 217 */ { $$ = nullptr; }
  | NOT IN                      /* 218 */ { $$ = V(*$1 + " " + *$2); }
  ;

in_list
  : literal                     /* 219 */ { P.addInValue(*$1); }
  | in_list COMMA literal       /* 220 */ { P.addInValue(*$3); }
  ;

literal
  : UINT                        /* 221 */
  | SINT                        /* 222 */
  | NUMBER                      /* 223 */
  | STRING                      /* 224 */
  | TRUE                        /* 225 */ { $$ = V(CS->Query && CS->Query->BooleanMarkers ? "DummyBoolean(True)" : "True"); }
  | FALSE                       /* 226 */ { $$ = V(CS->Query && CS->Query->BooleanMarkers ? "DummyBoolean(False)" : "False"); }
  | parameter                   /* 227 */
  ;

like_pattern
  : STRING                      /* 228 */
  | parameter                   /* 229 */
  ;

condition_list
  : condition                   /* 230 */
  | condition_list COMMA condition   /* 231 */ { $$ = P.append($1, ", ", *$3); }
  ;

where_opt
  : %empty                      /* 232 */
  | WHERE condition             /* 233 */ { CS->WhereExpr = *$2; }
  ;

range_opt
  : %empty                      /* 234 */
  | SET RANGE FOR FIELDS range_fields FROM range_from TO range_to USING INDEX STRING   /* 235 */
      { CS->UserRange.UsingIndex = stripEnds(*$12); }
  ;

range_fields
  : STRING                      /* 236 */ { CS->UserRange.ForFields.push_back(stripEnds(*$1)); }
  | range_fields COMMA STRING   /* 237 */ { CS->UserRange.ForFields.push_back(stripEnds(*$3)); }
  ;

range_from
  : range_value                 /* 238 */ { CS->UserRange.StartValues.push_back(*$1); }
  | range_from COMMA range_value   /* 239 */ { CS->UserRange.StartValues.push_back(*$3); }
  ;

range_to
  : range_value                 /* 240 */ { CS->UserRange.StopValues.push_back(*$1); }
  | range_to COMMA range_value  /* 241 */ { CS->UserRange.StopValues.push_back(*$3); }
  ;

range_value
  : STRING                      /* 242 */
  | SINT                        /* 243 */
  | UINT                        /* 244 */
  | NUMBER                      /* 245 */
  | parameter                   /* 246 */
  ;

quantified_subquery
  : ANY subquery                /* 247 */ { CS->SubqueryKinds.push_back(2); }
  | ALL subquery                /* 248 */ { CS->SubqueryKinds.push_back(3); }
  ;

in_subquery
  : subquery                    /* 249 */
  ;

insert_query
  : subselect                   /* 250 */ { P.endSubStatement(); }
  | LPAREN subselect RPAREN     /* 251 */ { P.endSubStatement(); }
  | subselect UNION union_select                 /* 252 */
      { P.endSubStatement(); if (!CS->Subqueries.empty()) CS->Subqueries.front()->SetStatementKind(4); }
  | LPAREN subselect UNION union_select RPAREN   /* 253 */
      { P.endSubStatement(); if (!CS->Subqueries.empty()) CS->Subqueries.front()->SetStatementKind(4); }
  ;

subquery
  : LPAREN subselect subquery_end                 /* 254 */
  | LPAREN subselect UNION union_select subquery_end   /* 255 */
      { if (!CS->Subqueries.empty()) CS->Subqueries.front()->SetStatementKind(4); }
  ;

subselect
  : subselect_clause from_clause where_opt group_by_opt order_by_opt   /* 256 */
  ;

subselect_clause
  : subselect_head STAR         /* 257 */ { CS->SelectAll = true; }
  | subselect_head column_list  /* 258 */
  ;

subselect_head
  : subselect_start             /* 259 */
  | subselect_start DISTINCT    /* 260 */ { CS->Distinct = true; }
  ;

subselect_start
  : SELECT subselect_top_opt    /* 261 */ { P.beginSubStatement(); }
  ;

subselect_top_opt
  : %empty                      /* 262 */
  | TOP UINT                    /* 263 */ { P.SubTop.Kind = 1; P.SubTop.First = strToInt(*$2); }
  | TOP UINT PERCENT            /* 264 */ { P.SubTop.Kind = 2; P.SubTop.Percent = strToInt(*$2); }
  | TOP UINT COMMA UINT         /* 265 */ { P.SubTop.Kind = 3; P.SubTop.First = strToInt(*$2); P.SubTop.Second = strToInt(*$4); }
  ;

subquery_end
  : RPAREN                      /* 266 */ { P.endSubStatement(); }
  ;

escape_opt
  : %empty                      /* 267 */ { $$ = nullptr; }
  | ESCAPE STRING               /* 268 */ { $$ = $2; }
  ;

group_by_opt
  : %empty                      /* 269 */
  | GROUP BY group_list having_opt   /* 270 */
  ;

group_list
  : group_item                  /* 271 */ { P.addOrderItem(CS->GroupBy, *$1, false); }
  | group_list COMMA group_item /* 272 */ { P.addOrderItem(CS->GroupBy, *$3, false); }
  ;

group_item
  : IDENT                       /* 273 */ { $$ = V("\\f\"" + *$1 + "\""); }
  | qualified_name              /* 274 */
  | UINT                        /* 275 */
  ;

having_opt
  : %empty                      /* 276 */
  | HAVING column_expr          /* 277 */
      {
        TColumnItem* item = CS->Columns.Add();
        item->ColumnExpr = *$2;
        P.takePendingAggregates(*item);
        item->IsHavingColumn = true;
        CS->HavingColumn = CS->Columns.Count() - 1;
      }
  ;

order_by_opt
  : %empty                      /* 278 */
  | ORDER BY order_list         /* 279 */
  ;

order_list
  : order_item                  /* 280 */
  | order_list COMMA order_item /* 281 */
  ;

order_item
  : group_item                  /* 282 */ { P.addOrderItem(CS->OrderBy, *$1, false); }
  | group_item ASC              /* 283 */ { P.addOrderItem(CS->OrderBy, *$1, false); }
  | group_item DESC             /* 284 */ { P.addOrderItem(CS->OrderBy, *$1, true); }
  ;

semicolon_opt
  : %empty                      /* 285 */
  | SEMICOLON                   /* 286 */
  ;

update_statement
  : UPDATE table_ref SET set_list where_opt semicolon_opt         /* 287 */
  | UPDATE table_ref SET set_list EQ subquery semicolon_opt       /* 288 */
  ;

set_list
  : set_item                    /* 289 */
  | set_list COMMA set_item     /* 290 */
  ;

set_item
  : IDENT EQ condition          /* 291 */ { TUpdateItem* u = CS->UpdateList.Add(); u->ColName = *$1; u->ColExpr = *$3; }
  | IDENT EQ NULL               /* 292 */ { TUpdateItem* u = CS->UpdateList.Add(); u->ColName = *$1; }
  ;

delete_statement
  : DELETE FROM table_ref where_opt semicolon_opt   /* 293 */
  ;

insert_statement
  : insert_body semicolon_opt   /* 294 */
  ;

insert_body
  : insert_core                 /* 295 */ { ++P.InsertIndex; }
  ;

insert_core
  : INSERT INTO insert_target insert_source   /* 297 */
      {
        TInsertItem& item = P.insertItem();
        item.TableName = P.InsertTargetIsFile ? stripEnds(*$3) : *$3;
        item.IsFileName = P.InsertTargetIsFile;
      }
  ;

insert_source
  : VALUES LPAREN value_list RPAREN                  /* 298 */
  | insert_columns VALUES LPAREN value_list RPAREN   /* 299 */
  | insert_query                /* 300 */
  | insert_columns insert_query /* 301 */
  ;

insert_target
  : IDENT                       /* 302 */ { P.InsertTargetIsFile = false; }
  | STRING                      /* 303 */ { P.InsertTargetIsFile = true; }
  ;

insert_columns
  : LPAREN insert_column_list RPAREN   /* 304 */
  | LPAREN STAR RPAREN          /* 305 */
  ;

insert_column_list
  : IDENT                       /* 306 */ { P.insertItem().FieldNames.push_back(StripBrackets(*$1)); }
  | insert_column_list COMMA IDENT   /* 307 */ { P.insertItem().FieldNames.push_back(StripBrackets(*$3)); }
  ;

value_list
  : insert_value                /* 308 */ { P.insertItem().ExprList.push_back(*$1); }
  | value_list COMMA insert_value   /* 309 */ { P.insertItem().ExprList.push_back(*$3); }
  ;

insert_value
  : NULL                        /* 310 */
  | condition                   /* 311 */
  ;

alter_table_statement
  : alter_table_body semicolon_opt   /* 312 */
  ;

alter_table_body
  : ALTER TABLE IDENT alter_action_list   /* 313 */ { P.alterItem().TableName = *$3; }
  ;

alter_action_list
  : alter_action                /* 314 */
  | alter_action_list COMMA alter_action   /* 315 */
  ;

alter_action
  : DROP COLUMN IDENT           /* 316 */ { P.addAlterColumn(*$3, 0); }
  | ADD COLUMN add_column_def   /* 317 */
  | ALTER COLUMN alter_column_def   /* 318 */
  ;

alter_column_def
  : IDENT column_type null_opt identity_opt default_opt caption_opt hidden_opt compressed_opt encrypted_opt readonly_opt   /* 319 */
      { P.addAlterColumn(*$1, 2); }
  ;

add_column_def
  : IDENT column_type null_opt identity_opt default_opt caption_opt hidden_opt compressed_opt encrypted_opt readonly_opt   /* 320 */
      { P.addAlterColumn(*$1, 1); }
  ;

create_table_statement
  : create_table_body semicolon_opt   /* 321 */ { ++P.TableDefIndex; }
  ;

create_table_body
  : CREATE TABLE IDENT LPAREN table_elements RPAREN   /* 322 */ { P.createItem().TableName = *$3; }
  ;

table_elements
  : column_defs                 /* 323 */
  | column_defs COMMA constraint_list   /* 324 */
  ;

column_type
  : CHARACTER LPAREN UINT RPAREN   /* 325 */ { P.startFieldDef(tok::kCharacter, strToInt(*$3)); }
  | VARCHAR LPAREN UINT RPAREN     /* 326 */ { P.startFieldDef(tok::kVarchar, strToInt(*$3)); }
  | BOOLEAN                     /* 327 */ { P.startFieldDef(tok::kBoolean, 0); }
  | DATE                        /* 328 */ { P.startFieldDef(tok::kDate, 0); }
  | DATETIME                    /* 329 */ { P.startFieldDef(tok::kDateTime, 0); }
  | BLOB                        /* 330 */ { P.startFieldDef(tok::kBlob, 0); }
  | MEMO                        /* 331 */ { P.startFieldDef(tok::kMemo, 0); }
  | PICTURE                     /* 332 */ { P.startFieldDef(tok::kPicture, 0); }
  | INT32                       /* 333 */ { P.startFieldDef(tok::kInt32, 0); }
  | INT64                       /* 334 */ { P.startFieldDef(tok::kInt64, 0); }
  | CURRENCY                    /* 335 */ { P.startFieldDef(tok::kCurrency, 0); }
  | DOUBLE                      /* 336 */ { P.startFieldDef(tok::kDouble, 0); }
  | GUID                        /* 337 */ { P.startFieldDef(tok::kGuid, 0); }
  ;

column_defs
  : IDENT column_type null_opt identity_opt default_opt caption_opt hidden_opt compressed_opt encrypted_opt readonly_opt   /* 338 */
      { P.addCreateColumn(*$1); }
  | column_defs COMMA IDENT column_type null_opt identity_opt default_opt caption_opt hidden_opt compressed_opt encrypted_opt readonly_opt   /* 339 */
      { P.addCreateColumn(*$3); }
  ;

default_opt
  : %empty                      /* 340 */
  | DEFAULT STRING              /* 341 */ { P.FieldDef.DefaultValue = Unquote(*$2); }
  ;

caption_opt
  : %empty                      /* 342 */
  | CAPTION STRING              /* 343 */ { P.FieldDef.Caption = Unquote(*$2); }
  ;

hidden_opt
  : %empty                      /* 344 */
  | HIDDEN                      /* 345 */ { P.FieldDef.Hidden = true; }
  ;

compressed_opt
  : %empty                      /* 346 */
  | COMPRESSED                  /* 347 */ { P.FieldDef.Compressed = true; }
  ;

encrypted_opt
  : %empty                      /* 348 */
  | ENCRYPTED                   /* 349 */ { P.FieldDef.Encrypted = true; }
  ;

identity_opt
  : %empty                      /* 350 */ { $$ = V("0"); }
  | IDENTITY LPAREN UINT COMMA UINT RPAREN   /* 351 */
      {
        P.FieldDef.HasIdentity = true;
        P.FieldDef.IdentitySeed = *$3;
        double step = 0;
        tryStrToFloat(*$5, step);
        P.FieldDef.IdentityStep = step;
        $$ = V("1");
      }
  ;

readonly_opt
  : %empty                      /* 352 */
  | READONLY                    /* 353 */ { P.FieldDef.ReadOnly = true; }
  ;

null_opt
  : %empty                      /* 354 */ { P.FieldDef.AllowNull = true; }
  | NULL                        /* 355 */ { P.FieldDef.AllowNull = true; }
  | NOT NULL                    /* 356 */ { P.FieldDef.AllowNull = false; }
  ;

constraint_list
  : %empty                      /* 357 */
  | CONSTRAINT IDENT PRIMARY KEY LPAREN primary_key_columns RPAREN   /* 358 */
      { P.createItem().PrimaryKeyName = *$2; }
  | CONSTRAINT IDENT CHECK STRING   /* 359 */
      { P.createItem().CheckNames.push_back(*$2); P.createItem().CheckExprs.push_back(Unquote(*$4)); }
  | constraint_list COMMA CONSTRAINT IDENT CHECK STRING   /* 360 */
      { P.createItem().CheckNames.push_back(*$4); P.createItem().CheckExprs.push_back(Unquote(*$6)); }
  | constraint_list COMMA CONSTRAINT IDENT PRIMARY KEY LPAREN primary_key_columns RPAREN   /* 361 */
      { P.createItem().PrimaryKeyName = *$4; }
  | CONSTRAINT IDENT FOREIGN KEY LPAREN foreign_key_columns RPAREN REFERENCES IDENT LPAREN referenced_columns RPAREN referential_actions   /* 362 */
      { P.finishForeignKey(*$2, *$9); }
  | constraint_list COMMA CONSTRAINT IDENT FOREIGN KEY LPAREN foreign_key_columns RPAREN REFERENCES IDENT LPAREN referenced_columns RPAREN referential_actions   /* 363 */
      { P.finishForeignKey(*$4, *$11); }
  ;

primary_key_columns
  : IDENT                       /* 364 */ { P.addPrimaryKeyColumn(*$1); }
  | primary_key_columns COMMA IDENT   /* 365 */ { P.addPrimaryKeyColumn(*$3); }
  ;

foreign_key_columns
  : IDENT                       /* 366 */ { P.ForeignKey.KeyColumns.push_back(StripBrackets(*$1)); }
  | foreign_key_columns COMMA IDENT   /* 367 */ { P.ForeignKey.KeyColumns.push_back(StripBrackets(*$3)); }
  ;

referenced_columns
  : IDENT                       /* 368 */ { P.ForeignKey.ReferencedColumns.push_back(StripBrackets(*$1)); }
  | referenced_columns COMMA IDENT   /* 369 */ { P.ForeignKey.ReferencedColumns.push_back(StripBrackets(*$3)); }
  ;

referential_actions
  : %empty                      /* 370 */
  | referential_actions ON DELETE on_delete_action   /* 371 */
  | referential_actions ON UPDATE on_update_action   /* 372 */
  ;

on_delete_action
  : CASCADE                     /* 373 */ { P.ForeignKey.CascadeOnDelete = true; }
  | NO ACTION                   /* 374 */ { P.ForeignKey.CascadeOnDelete = false; }
  ;

on_update_action
  : CASCADE                     /* 375 */ { P.ForeignKey.CascadeOnUpdate = true; }
  | NO ACTION                   /* 376 */ { P.ForeignKey.CascadeOnUpdate = false; }
  ;

drop_table_statement
  : DROP TABLE table_list semicolon_opt   /* 377 */
  ;

create_index_statement
  : CREATE unique_opt index_order_opt case_sensitive_opt INDEX IDENT ON IDENT LPAREN index_columns RPAREN semicolon_opt   /* 378 */
      { CS->IndexName = *$6; CS->IndexTable = *$8; }
  ;

unique_opt
  : %empty                      /* 379 */
  | UNIQUE                      /* 380 */ { CS->IndexUnique = true; }
  ;

index_order_opt
  : %empty                      /* 381 */
  | ASC                         /* 382 */
  | DESC                        /* 383 */ { CS->IndexDescending = true; }
  ;

case_sensitive_opt
  : %empty                      /* 384 */
  | CASE SENSITIVE              /* 385 */ { CS->IndexCaseSensitive = true; }
  ;

index_columns
  : IDENT                       /* 386 */ { CS->IndexColumns.push_back(*$1); }
  | index_columns COMMA IDENT   /* 387 */ { CS->IndexColumns.push_back(*$3); }
  ;

drop_index_statement
  : DROP INDEX IDENT DOT IDENT semicolon_opt   /* 388 */ { CS->IndexTable = *$3; CS->IndexName = *$5; }
  ;

transform_statement
  : TRANSFORM transform_list select_statement PIVOT column_expr pivot_in_opt semicolon_opt   /* 389 */
      { CS->PivotExpr = *$5; }
  ;

transform_item
  : column_expr                 /* 390 */ { P.addColumn(CS->TransformColumns, *$1); }
  ;

transform_list
  : transform_item              /* 391 */
  | transform_list COMMA transform_item   /* 392 */
  ;

pivot_in_opt
  : %empty                      /* 393 */
  | IN LPAREN pivot_values RPAREN   /* 394 */
  | IN subquery                 /* 395 */ { CS->PivotFromSubquery = true; }
  ;

pivot_values
  : literal                     /* 396 */ { CS->PivotValues.push_back(Unquote(*$1)); }
  | pivot_values COMMA literal  /* 397 */ { CS->PivotValues.push_back(Unquote(*$3)); }
  ;

union_select
  : union_select_clause from_clause where_opt group_by_opt order_by_opt   /* 398 */
  ;

union_select_clause
  : union_select_head STAR      /* 399 */ { CS->SelectAll = true; }
  | union_select_head column_list   /* 400 */
  ;

union_select_head
  : union_select_start          /* 401 */
  | union_select_start DISTINCT /* 402 */ { CS->Distinct = true; }
  ;

union_select_start
  : SELECT                      /* 403 */ { P.beginUnionStatement(); }
  ;

create_trigger_statement
  : CREATE TRIGGER IDENT ON IDENT trigger_event PRIORITY UINT description_opt AS STRING   /* 404 */
      {
        int32_t priority = 0;
        CS->Trigger.TriggerName = *$3;
        CS->Trigger.TableName = *$5;
        CS->Trigger.Priority = tryStrToInt(*$8, priority) ? priority : 0;
        CS->Trigger.TriggerBody = stripEnds(*$11);
      }
  ;

alter_trigger_statement
  : ALTER TRIGGER IDENT ON IDENT trigger_event PRIORITY UINT description_opt AS STRING   /* 405 */
      {
        int32_t priority = 0;
        CS->Trigger.TriggerName = *$3;
        CS->Trigger.TableName = *$5;
        CS->Trigger.Priority = tryStrToInt(*$8, priority) ? priority : 0;
        CS->Trigger.TriggerBody = stripEnds(*$11);
        CS->Trigger.IsAlter = true;
      }
  ;

description_opt
  : %empty                      /* 406 */
  | DESCRIPTION STRING          /* 407 */ { CS->Trigger.Description = stripEnds(*$2); }
  ;

trigger_event
  : BEFORE INSERT               /* 408 */ { CS->Trigger.TriggerTime = 0; CS->Trigger.TriggerEvent = 0; }
  | BEFORE UPDATE               /* 409 */ { CS->Trigger.TriggerTime = 0; CS->Trigger.TriggerEvent = 1; }
  | BEFORE DELETE               /* 410 */ { CS->Trigger.TriggerTime = 0; CS->Trigger.TriggerEvent = 2; }
  | AFTER INSERT                /* 411 */ { CS->Trigger.TriggerTime = 1; CS->Trigger.TriggerEvent = 0; }
  | AFTER UPDATE                /* 412 */ { CS->Trigger.TriggerTime = 1; CS->Trigger.TriggerEvent = 1; }
  | AFTER DELETE                /* 413 */ { CS->Trigger.TriggerTime = 1; CS->Trigger.TriggerEvent = 2; }
  ;

drop_trigger_statement
  : DROP TRIGGER IDENT DOT IDENT   /* 414 */ { CS->Trigger.TableName = *$3; CS->Trigger.TriggerName = *$5; }
  ;

pack_statement
  : PACK TABLE table_list semicolon_opt   /* 415 */
  ;

zap_statement
  : ZAP TABLE table_list semicolon_opt    /* 416 */
  ;

reindex_statement
  : REINDEX TABLE table_list semicolon_opt   /* 417 */
  ;

begin_statement
  : BEGIN TRANSACTION semicolon_opt     /* 418 */
  ;

commit_statement
  : COMMIT TRANSACTION semicolon_opt    /* 419 */
  ;

rollback_statement
  : ROLLBACK TRANSACTION semicolon_opt  /* 420 */
  ;

create_database_statement
  : CREATE DATABASE STRING collate_opt password_opt database_case_opt   /* 421 */
      { CS->DatabaseName = stripEnds(*$3); }
  ;

collate_opt
  : %empty                      /* 422 */
  | COLLATE STRING              /* 423 */ { CS->DatabaseCollation = stripEnds(*$2); }
  ;

password_opt
  : %empty                      /* 424 */
  | PASSWORD STRING CYPHER STRING   /* 425 */ { CS->DatabasePassword = stripEnds(*$2); CS->DatabaseCypher = stripEnds(*$4); }
  ;

database_case_opt
  : %empty                      /* 426 */ { CS->DatabaseCaseSensitive = false; }
  | CASE SENSITIVE              /* 427 */ { CS->DatabaseCaseSensitive = true; }
  ;

%%

// The generated names end here; below, yylex and yyerror are the members' own.
#undef yylex
#undef yyerror

// Comments, blanks and line ends are not seen by the grammar.
static int sqlyylex(SQLYYSTYPE* value, TqvParser& P) {
  while (true) {
    P.Lexer->SkipBlanks();
    int token = P.Lexer->yylex();
    if (token < 0) token = 0;
    if (token >= tok::kComment && token <= tok::kCr) continue;
    *value = P.tokenValue(P.Lexer->GetText());
    return token;
  }
}

static void sqlyyerror(TqvParser& P, const char* message) {
  const std::string text(message);
  P.yyerror(text == "memory exhausted" ? "yyparse stack overflow" : text);
}

// The generated parser's entry, called by TqvParser::yyparse.
namespace mxesql { int mxesqlRunParser(TqvParser& P) { return sqlyyparse(P); } }
