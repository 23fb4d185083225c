/* The grammar of expression texts. Each action hands its parts to the
   builder, which makes the node; the comment number on each alternative is
   its rule number. OR and XOR bind loosest, AND tighter, as the SQL
   grammar that writes the texts reads them: a text of several conditions
   means here what it meant in the statement. Logical operators, comparisons,
   additive and multiplicative operators group to the left, '^' to the right;
   a prefix NOT binds tighter than every binary operator, unary minus looser
   than '^'. */

%code requires {
#include "expr_builder.h"
}

%code {
using namespace mxesql;

#define YYMAXDEPTH mxesql::kExprParserStackDepth
#define YYINITDEPTH mxesql::kExprParserStackDepth
#define YYSTACK_USE_ALLOCA 0

static int expryylex(EXPRYYSTYPE* value, ExprBuilder& B) { return B.lex(value); }
static void expryyerror(ExprBuilder& B, const char* message) {
  B.error(std::string(message) == "memory exhausted" ? "yyparse stack overflow" : message);
}
}

%define api.prefix {expryy}
%define api.pure full
%define api.token.prefix {ET_}
%define api.value.type {mxesql::ExprSymbol}
%define lr.default-reduction consistent
%parse-param {mxesql::ExprBuilder& B}
%lex-param {mxesql::ExprBuilder& B}

%token IDENT 257 UINT 258 SINT 259 NUMBER 260 STRING 261 HEX 262
%token COMMA 263 LPAREN 264 RPAREN 265 DOT 266 COLON 267 AT 268 QUESTION 269
%token OR 270 XOR 271 AND 272 EQ 273 NE 274 GT 275 LT 276 GE 277 LE 278
%token BETWEEN 279 IN 280 LIKE 281 PLUS 282 MINUS 283 SLASH 284 DIV 285 STAR 286 MOD 287
%token SHL 288 SHR 289 CARET 291 NOT 292 ILLEGAL 293
%token TRUE 299 FALSE 300 STRINGTYPE 301 FLOATTYPE 302 INTEGERTYPE 303 BOOLEANTYPE 304
%token CASE 305 WHEN 306 THEN 307 ELSE 308 END 309 IF 310 CAST 311 AS 312 ESCAPE 313 NULL 314

%left OR XOR
%left AND
%left EQ NE LT GT LE GE BETWEEN IN LIKE NOT
%left PLUS MINUS
%left STAR SLASH DIV MOD SHL SHR
%precedence UMINUS
%right CARET
%precedence UNOT

%expect 0
%start root

%%

root
  : expr                                                { B.setRoot($1); }
  ;

expr
  : literal                                             /* 1 */
  | qualname arglist                                    /* 2 */ { $$ = B.call($1.text, *$1.name, $2); }
  | CAST LPAREN expr AS STRINGTYPE RPAREN               /* 3 */ { $$ = B.castOf($3, ttString); }
  | FLOATTYPE arglist                                   /* 4 */ { $$ = B.cast($2, ttFloat); }
  | CAST LPAREN expr AS FLOATTYPE RPAREN                /* 5 */ { $$ = B.castOf($3, ttFloat); }
  | INTEGERTYPE arglist                                 /* 6 */ { $$ = B.cast($2, ttInteger); }
  | CAST LPAREN expr AS INTEGERTYPE RPAREN              /* 7 */ { $$ = B.castOf($3, ttInteger); }
  | BOOLEANTYPE arglist                                 /* 8 */ { $$ = B.cast($2, ttBoolean); }
  | CAST LPAREN expr AS BOOLEANTYPE RPAREN              /* 9 */ { $$ = B.castOf($3, ttBoolean); }
  | IF arglist                                          /* 10 */ { $$ = B.conditional($2); }
  | case_expr                                           /* 11 */
  | expr BETWEEN literal AND literal                    /* 12 */ { $$ = B.between($1, $3, $5, false); }
  | expr NOT BETWEEN literal AND literal                /* 13 */ { $$ = B.between($1, $4, $6, true); }
  | expr IN arglist                                     /* 14 */ { $$ = B.in($1, $3, false); }
  | expr NOT IN arglist                                 /* 15 */ { $$ = B.in($1, $4, true); }
  | expr LIKE literal escape_opt                        /* 16 */ { $$ = B.like($1, $3, $4, false); }
  | expr NOT LIKE literal escape_opt                    /* 17 */ { $$ = B.like($1, $4, $5, true); }
  | MINUS expr %prec UMINUS                             /* 20 */ { $$ = B.unary(opMinus, $2); }
  | PLUS expr %prec UMINUS                              /* 21 */ { $$ = B.unary(opPlus, $2); }
  | NOT expr %prec UNOT                                 /* 22 */ { $$ = B.unary(opNot, $2); }
  | expr PLUS expr                                      /* 23 */ { $$ = B.binary(opPlus, $1, $3); }
  | expr MINUS expr                                     /* 24 */ { $$ = B.binary(opMinus, $1, $3); }
  | expr STAR expr                                      /* 25 */ { $$ = B.binary(opMult, $1, $3); }
  | expr SLASH expr                                     /* 26 */ { $$ = B.binary(opDivide, $1, $3); }
  | expr DIV expr                                       /* 27 */ { $$ = B.binary(opDiv, $1, $3); }
  | expr CARET expr                                     /* 28 */ { $$ = B.binary(opExp, $1, $3); }
  | expr MOD expr                                       /* 29 */ { $$ = B.binary(opMod, $1, $3); }
  | expr SHL expr                                       /* 30 */ { $$ = B.binary(opShl, $1, $3); }
  | expr SHR expr                                       /* 31 */ { $$ = B.binary(opShr, $1, $3); }
  | expr GE expr                                        /* 32 */ { $$ = B.relational(opGTE, $1, $3); }
  | expr LE expr                                        /* 33 */ { $$ = B.relational(opLTE, $1, $3); }
  | expr GT expr                                        /* 34 */ { $$ = B.relational(opGT, $1, $3); }
  | expr LT expr                                        /* 35 */ { $$ = B.relational(opLT, $1, $3); }
  | expr EQ expr                                        /* 36 */ { $$ = B.relational(opEq, $1, $3); }
  | expr NE expr                                        /* 37 */ { $$ = B.relational(opNEQ, $1, $3); }
  | expr AND expr                                       /* 38 */ { $$ = B.binary(opAnd, $1, $3); }
  | expr OR expr                                        /* 39 */ { $$ = B.binary(opOr, $1, $3); }
  | expr XOR expr                                       /* 40 */ { $$ = B.binary(opXor, $1, $3); }
  | LPAREN expr RPAREN                                  /* 41 */ { $$ = B.parenthesized($2); }
  ;

arglist
  : %empty                                              /* 42 */ { $$ = B.none(); }
  | LPAREN RPAREN                                       /* 43 */ { $$ = B.emptyArgs(); }
  | LPAREN args RPAREN                                  /* 44 */ { $$ = $2; }
  ;

args
  : expr                                                /* 46 */ { $$ = B.firstArg($1); }
  | args COMMA expr                                     /* 47 */ { $$ = B.nextArg($1, $3); }
  ;

case_expr
  : CASE when_list else_opt END                         /* 48 */ { $$ = B.caseExpr($2, $3); }
  ;

when_list
  : when_clause                                         /* 49 */
  | when_list when_clause                               /* 50 */ { $$ = B.nextWhen($1, $2); }
  ;

when_clause
  : WHEN expr THEN expr                                 /* 51 */ { $$ = B.whenClause($2, $4); }
  ;

else_opt
  : %empty                                              /* 52 */ { $$ = B.none(); }
  | ELSE expr                                           /* 53 */ { $$ = $2; }
  ;

qualname
  : IDENT                                               /* 54 */ { $$ = B.qualifiedName(nullptr, *$1.text); }
  | IDENT DOT IDENT                                     /* 55 */ { $$ = B.qualifiedName($1.text, *$3.text); }
  ;

literal
  : UINT                                                /* 56 */ { $$ = B.integerLiteral(*$1.text); }
  | SINT                                                /* 57 */ { $$ = B.integerLiteral(*$1.text); }
  | NUMBER                                              /* 58 */ { $$ = B.floatLiteral(*$1.text); }
  | STRING                                              /* 59 */ { $$ = B.stringLiteral(*$1.text, false); }
  | HEX                                                 /* 60 */ { $$ = B.stringLiteral(*$1.text, true); }
  | TRUE                                                /* 61 */ { $$ = B.booleanLiteral(true); }
  | FALSE                                               /* 62 */ { $$ = B.booleanLiteral(false); }
  | NULL                                                /* 63 */ { $$ = B.stringLiteral(std::string(), false); }
  | AT IDENT                                            /* 64 */ { $$ = B.parameter(*$2.text); }
  | COLON IDENT                                         /* 65 */ { $$ = B.parameter(*$2.text); }
  | QUESTION IDENT                                      /* 66 */ { $$ = B.parameter(*$2.text); }
  ;

escape_opt
  : %empty                                              /* 67 */ { $$ = B.stringLiteral(std::string(), false); }
  | ESCAPE STRING                                       /* 68 */ { $$ = B.stringLiteral(*$2.text, false); }
  ;

%%

namespace mxesql { int ExprBuilder::run() { return expryyparse(*this); } }
